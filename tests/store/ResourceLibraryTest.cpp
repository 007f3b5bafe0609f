/*
 * Checks the resource libraries. Each file keeps its own LastId and list of entries. Add gives the
 * next id, appends the entry and saves, and Remove drops an entry by id and saves. Loading keeps
 * every child of Items in file order.
 */
#include "store/ResourceLibrary.h"

#include <filesystem>

#include "tests/store/StoreTestUtil.h"

using ResourceLibraryTest = FreshStoreTest;

namespace {

// One video and one audio stream, duration 61234, not a picture.
VideoInfo Media(const std::string& path) { return VideoInfo{path, 1, 1, 61234, 0}; }

std::vector<int> IdsOf(const ResourceLibrary& library) {
    std::vector<int> ids;
    for (const auto& entry : library.Entries) ids.push_back(entry->Id);
    return ids;
}

}  // namespace

// Three media files get ids 1 to 3, while the picture library starts again at 1. After removing 2,
// the next media entry gets 4 and goes to the end, so the order is 1, 3, 4.
TEST_F(ResourceLibraryTest, LibrariesNumberIndependently) {
    ResourceLibrary media(SettingFile("MediaResource.xml"));
    ResourceLibrary pictures(SettingFile("PictureResource.xml"));
    for (const char* name : {"/m/1.mp4", "/m/2.mp4", "/m/3.mp4"}) media.Add(Media(name));
    ResourceEntry* picture = pictures.Add(VideoInfo{"/p/校园.png", 1, 0, 40, 1});
    EXPECT_EQ(picture->Id, 1);
    media.Remove(2);
    ResourceEntry* added = media.Add(Media("/m/4.mp4"));
    EXPECT_EQ(added->Id, 4);
    EXPECT_EQ(IdsOf(media), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(ReadWholeFile(SettingFile("PictureResource.xml")),
              std::string(kDeclaration) + "<Root>\n"
                                          "    <LastId>1</LastId>\n"
                                          "    <Items>\n"
                                          "        <Item>\n"
                                          "            <Id>1</Id>\n"
                                          "            <Path>/p/校园.png</Path>\n"
                                          "            <VideoStreamNum>1</VideoStreamNum>\n"
                                          "            <AudioStreamNum>0</AudioStreamNum>\n"
                                          "            <Duration>40</Duration>\n"
                                          "            <IsPicture>1</IsPicture>\n"
                                          "        </Item>\n"
                                          "    </Items>\n"
                                          "</Root>\n");
    ResourceLibrary reloaded(SettingFile("MediaResource.xml"));
    EXPECT_EQ(reloaded.LastId, 4);
    EXPECT_EQ(IdsOf(reloaded), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(reloaded.Entries[2]->Video, Media("/m/4.mp4"));
}

TEST_F(ResourceLibraryTest, LoadingKeepsFileOrderAndEveryEntry) {
    std::string path = SettingFile("MediaResource.xml");
    // The third child is not an Item and has no Id, yet it is kept with id 0 and its path. The
    // first entry has no Duration.
    WriteWholeFile(path, "<Root><LastId>7</LastId><Items>"
                         "<Item><Id>7</Id><Path>/a</Path></Item>"
                         "<Item><Id>3</Id><Path>/b</Path><Duration>9</Duration></Item>"
                         "<Other><Path>/c</Path></Other>"
                         "</Items></Root>");
    ResourceLibrary library(path);
    EXPECT_EQ(IdsOf(library), (std::vector<int>{7, 3, 0}));
    EXPECT_EQ(library.Entries[1]->Video.Duration, 9);
    EXPECT_EQ(library.Entries[2]->Video.VideoPath, "/c");
    ASSERT_TRUE(library.Save());
    EXPECT_EQ(IdsOf(ResourceLibrary(path)), (std::vector<int>{7, 3, 0}));

    // An id that is not listed changes nothing and writes nothing.
    std::filesystem::remove(path);
    // The file was deleted just before, so its absence afterwards shows that removing an unknown
    // id wrote nothing.
    library.Remove(99);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(library.Entries.size(), 3u);
    // Removing a listed id saves at once, as the reload shows.
    library.Remove(3);
    EXPECT_EQ(IdsOf(ResourceLibrary(path)), (std::vector<int>{7, 0}));
}
