/*
 * Tests the hex, Base64, MD5 and AES transforms through two helpers, each of which wraps a freshly
 * allocated transform in a CryptHolder and runs one string encode or decode. Results are checked
 * against fixed vectors, an MD5 reference helper and the openssl command, and by round trips. The
 * AES cases cover block padding and ciphertexts containing zero bytes, which must survive being
 * stored as hex.
 */
#include "net/AesCrypt.h"
#include "net/Base64Crypt.h"
#include "net/CryptHolder.h"
#include "net/HexCrypt.h"
#include "net/Md5Crypt.h"
#include "tests/net/NetTestUtil.h"
#include "tests/support/TestEnv.h"

#include <fstream>
#include <random>
#include <string>

namespace {

std::string Encode(CryptBase* transform, const std::string& input) {
    return CryptHolder(transform, true).encodeString(input);
}

std::string Decode(CryptBase* transform, const std::string& input) {
    return CryptHolder(transform, true).decodeString(input);
}

std::string RandomBytes(size_t size, uint32_t seed) {
    // A fixed seed gives the same bytes on every run, so failures can be reproduced. Each byte is
    // the low 8 bits of one draw.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

}  // namespace

TEST(Crypt, HexEncodesUpperCaseAndDecodesEitherCase) {
    EXPECT_EQ(Encode(new HexCrypt, std::string("\x00\xAB", 2)), "00AB");
    EXPECT_EQ(Encode(new HexCrypt, "\x01\x23\x45\x67\x89\xCD\xEF"), "0123456789CDEF");
    EXPECT_EQ(Decode(new HexCrypt, "00ab"), std::string("\x00\xAB", 2));
    EXPECT_EQ(Decode(new HexCrypt, "00AB"), std::string("\x00\xAB", 2));
    // "ABC" decodes the pair AB, and the lone C is dropped.
    EXPECT_EQ(Decode(new HexCrypt, "ABC"), "\xAB");  // an unpaired digit is ignored
    EXPECT_EQ(Decode(new HexCrypt, ""), "");
}

TEST(Crypt, Base64MatchesTheStandardVectorsWithoutLineBreaks) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Encode(new Base64Crypt, plain), encoded) << plain;
        EXPECT_EQ(Decode(new Base64Crypt, encoded), plain) << encoded;
    }
    // Long binary input: one line, and back byte for byte.
    std::string bytes = RandomBytes(100000, 7);
    std::string encoded = Encode(new Base64Crypt, bytes);
    // The length is 4 × ceil(n/3), so 100000 bytes give 33334 groups, or 133336 characters.
    EXPECT_EQ(encoded.size(), 4 * ((bytes.size() + 2) / 3));
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(Decode(new Base64Crypt, encoded), bytes);
}

TEST(Crypt, Md5IsLowerCaseHexAndHasNoInverse) {
    EXPECT_EQ(Encode(new Md5Crypt, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Encode(new Md5Crypt, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    std::string bytes = RandomBytes(65536, 3);
    EXPECT_EQ(Encode(new Md5Crypt, bytes), Md5Of(bytes));
    std::string output = "untouched";
    // Decode reports success but empties the output: the empty string is how the missing inverse
    // shows.
    EXPECT_TRUE(Md5Crypt().decode(reinterpret_cast<const unsigned char*>("abc"), 3, output));
    EXPECT_EQ(output, "");
}

TEST(Crypt, AesPadsEveryTextToWholeBlocksAndDecodesItExactly) {
    const struct {
        std::string text;
        size_t cipherBytes;
    } cases[] = {
        {"", 16}, {"fifteen chars!!", 16}, {"sixteen chars!!!", 32},
        {"seventeen chars!!", 32}, {std::string(32, 'x'), 48}, {"口令-密码", 16},
    };
    // Ciphertext grows to the next multiple of 16, and a text of exactly 16 or 32 bytes takes a
    // further block. The Chinese text is 13 UTF-8 bytes, so it takes one block.
    for (const auto& c : cases) {
        std::string cipher = Encode(new AesCrypt, c.text);
        EXPECT_EQ(cipher.size(), c.cipherBytes) << c.text;
        EXPECT_EQ(Decode(new AesCrypt, cipher), c.text) << c.text;
    }
    // Only the bytes before the first zero byte are the text.
    EXPECT_EQ(Encode(new AesCrypt, std::string("ab\0cd", 5)), Encode(new AesCrypt, "ab"));
}

TEST(Crypt, AesUsesTheFixedKeyInCodeBookMode) {
    // Independent check with the openssl command: key "pbscuz_fizdjset" plus one zero byte,
    // ECB, no padding of its own; the empty text is one block of zeros.
    std::string zeros = TestDir() + "/zeros.bin";
    // Two zero blocks go in, but only the first is compared. In code-book mode each block is
    // encrypted alone, so that first block is what one block of zeros encrypts to.
    std::ofstream(zeros, std::ios::binary).write(std::string(32, '\0').data(), 32);
    std::string expected = CaptureShell(
        "openssl enc -aes-128-ecb -nopad -K 70627363757a5f66697a646a73657400 -in '" + zeros +
        "' | od -An -tx1 | tr -d ' \\n'");
    // 16 bytes are 32 hex digits.
    expected = expected.substr(0, 32);
    std::string cipher = Encode(new AesCrypt, "");
    std::string hex = Encode(new HexCrypt, cipher);
    // HexCrypt writes upper case, while od prints lower case.
    for (char& c : hex) c = static_cast<char>(tolower(c));
    EXPECT_EQ(hex, expected);
}

TEST(Crypt, AesCiphertextWithZeroBytesSurvivesTheStoredForm) {
    // Find a text whose ciphertext holds a zero byte: it must be passed on whole.
    std::string text, cipher;
    // A 16-byte block holds a zero byte with a chance of roughly 6%, so the search normally ends
    // within a few dozen texts.
    for (int i = 0; i < 100000; ++i) {
        text = "pwd" + std::to_string(i);
        cipher = Encode(new AesCrypt, text);
        if (cipher.find('\0') != std::string::npos) break;
    }
    ASSERT_NE(cipher.find('\0'), std::string::npos);
    std::string stored = Encode(new HexCrypt, cipher);
    // 32 digits means all 16 bytes were kept, including those after the zero byte.
    EXPECT_EQ(stored.size(), 32u);
    EXPECT_EQ(Decode(new AesCrypt, Decode(new HexCrypt, stored)), text);
}
