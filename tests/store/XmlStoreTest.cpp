/*
 * Unit tests of the XML store helpers. They cover reading ints, 64-bit ints and strings from child
 * elements, and writing them through XmlFileWriter into the store's indented format. They also
 * cover loading a root element from disk and replacing files with WriteFileAtomically. Each test
 * parses or writes its own document under TestDir(), so tests share no state. Reads are checked
 * both for their return value and for whether the target variable was touched.
 */
#include "store/XmlStore.h"

#include <climits>
#include <filesystem>

#include "store/AtomicWrite.h"
#include "store/XmlFileWriter.h"
#include "tests/store/StoreTestUtil.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// EXPECT rather than ASSERT keeps the test running after a parse failure, in which case the
// returned root may be null.
XMLElement* ParseRoot(XMLDocument& document, const char* text) {
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS) << text;
    return document.FirstChildElement();
}

}  // namespace

TEST(XmlStore, ReadIntTextCases) {
    struct Case {
        const char* element;
        int expected;
    } cases[] = {
        {"<V>42</V>", 42},
        {"<V>-17</V>", -17},
        {"<V>  +8</V>", 8},
        {"<V>12abc</V>", 12},
        {"<V>abc</V>", 0},
        {"<V></V>", 0},
        {"<V/>", 0},
        {"<V><Child>5</Child></V>", 0},
        {"<V>99999999999999</V>", INT_MAX},
        {"<V>-99999999999999</V>", INT_MIN},
        {"<V>-2147483648</V>", INT_MIN},
    };
    // Each case is wrapped as <R><V>..</V></R>. Leading spaces and a sign are accepted, trailing
    // junk is ignored, and unparseable or empty text reads as 0. Values past the int range clamp,
    // e.g. 99999999999999 to INT_MAX.
    for (const Case& c : cases) {
        std::string text = std::string("<R>") + c.element + "</R>";
        XMLDocument document;
        XMLElement* root = ParseRoot(document, text.c_str());
        // Starting at 1234 lets a case expecting 0 prove that the read wrote the value; every
        // present element must return true.
        int value = 1234;
        EXPECT_TRUE(XmlReadInt(value, root, "V")) << c.element;
        EXPECT_EQ(value, c.expected) << c.element;
    }
}

TEST(XmlStore, MissingElementLeavesValueAndReturnsFalse) {
    XMLDocument document;
    XMLElement* root = ParseRoot(document, "<R><Other>1</Other></R>");
    int value = 7;
    int64_t value64 = 8;
    std::string text = "keep";
    EXPECT_FALSE(XmlReadInt(value, root, "V"));
    EXPECT_FALSE(XmlReadInt64(value64, root, "V"));
    EXPECT_FALSE(XmlReadString(text, root, "V"));
    // A null parent is treated like a missing element: false, and the value is unchanged.
    EXPECT_FALSE(XmlReadInt(value, nullptr, "V"));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(value64, 8);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(XmlFindElement(root, "V"), nullptr);
    EXPECT_NE(XmlFindElement(root, "Other"), nullptr);
}

TEST(XmlStore, ReadInt64AndStrings) {
    XMLDocument document;
    XMLElement* root = ParseRoot(
        document, "<R><Big>9000000000123</Big><S>a &amp; b 中文</S><E></E><E2/><N>x</N></R>");
    int64_t big = 0;
    EXPECT_TRUE(XmlReadInt64(big, root, "Big"));
    EXPECT_EQ(big, 9000000000123LL);
    // Starting from "x" shows that both an empty element and a self-closing one overwrite the
    // string with empty text.
    std::string s = "x", e = "x", e2 = "x";
    EXPECT_TRUE(XmlReadString(s, root, "S"));
    EXPECT_TRUE(XmlReadString(e, root, "E"));
    EXPECT_TRUE(XmlReadString(e2, root, "E2"));
    EXPECT_EQ(s, "a & b 中文");
    EXPECT_EQ(e, "");
    EXPECT_EQ(e2, "");
}

TEST(XmlStore, WriterPrintsTheStoreFormat) {
    std::string path = TestDir() + "/w.xml";
    XmlFileWriter writer(path);
    XMLElement* root = writer.addRoot("Root");
    XmlWriteInt(root, "LastId", -3);
    XmlWriteInt64(root, "Offset", 5000000000LL);
    XmlWriteString(root, "Empty", "");
    XMLElement* items = root->InsertNewChildElement("Items");
    XmlWriteString(items, "Path", "/home/李/a<b>&c.mp4");
    ASSERT_TRUE(writer.Save());
    // The expected text pins the format: the declaration, four spaces per level, an empty string
    // as a self-closing element, and <, > and & escaped as entities.
    EXPECT_EQ(ReadWholeFile(path), std::string(kDeclaration) +
                                       "<Root>\n"
                                       "    <LastId>-3</LastId>\n"
                                       "    <Offset>5000000000</Offset>\n"
                                       "    <Empty/>\n"
                                       "    <Items>\n"
                                       "        <Path>/home/李/a&lt;b&gt;&amp;c.mp4</Path>\n"
                                       "    </Items>\n"
                                       "</Root>\n");

    // Loading the file back must undo the escaping.
    XMLDocument document;
    XMLElement* loaded = XmlLoadRoot(document, path);
    ASSERT_NE(loaded, nullptr);
    std::string text;
    XmlReadString(text, XmlFindElement(loaded, "Items"), "Path");
    EXPECT_EQ(text, "/home/李/a<b>&c.mp4");
}

TEST(XmlStore, LoadRootRejectsMissingBrokenAndEmptyFiles) {
    std::string broken = TestDir() + "/broken.xml", empty = TestDir() + "/empty.xml";
    WriteWholeFile(broken, "<Root><A>1</A>");
    WriteWholeFile(empty, "<?xml version=\"1.0\"?>\n");
    // A missing file, an unclosed root and a declaration with no element must all give a null
    // root.
    for (const std::string& path : {TestDir() + "/missing.xml", broken, empty}) {
        XMLDocument document;
        EXPECT_EQ(XmlLoadRoot(document, path), nullptr) << path;
    }
}

// A write that cannot complete leaves the old file and no temporary file behind.
TEST(XmlStore, FailedAtomicWriteKeepsOldFile) {
    namespace fs = std::filesystem;
    std::string folder = TestDir() + "/store";
    fs::create_directories(folder);
    std::string path = folder + "/S.xml";
    ASSERT_TRUE(WriteFileAtomically(path, "old"));
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");

    {
        // Limits files to 1000 bytes, so the 5000-byte write fails partway; the scope ends before
        // the later writes so they run without the limit.
        FileSizeLimit full(1000);
        EXPECT_FALSE(WriteFileAtomically(path, std::string(5000, 'x')));
    }
    // The target is a non-empty folder: the rename fails.
    std::string blocked = folder + "/Blocked.xml";
    fs::create_directories(blocked + "/inside");
    EXPECT_FALSE(WriteFileAtomically(blocked, "text"));
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    // A missing parent folder also makes the write fail.
    EXPECT_FALSE(WriteFileAtomically(TestDir() + "/no/such/folder/S.xml", "text"));

    // The names are sorted, and only the two targets remain, so no failed write left a temporary
    // file in the folder.
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"Blocked.xml", "S.xml"}));
    EXPECT_EQ(ReadWholeFile(path), "new");
}
