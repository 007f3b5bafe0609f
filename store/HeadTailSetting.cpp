/*
 * Reads and writes the four head and four tail clip slots and the default slot of each, as one XML
 * element per value under the root.
 */
#include "store/HeadTailSetting.h"

#include <utility>

#include "store/XmlFileWriter.h"
#include "store/XmlStore.h"

namespace {

// "Head1".."Head4" for prefix "Head".
std::string SlotName(const char* prefix, int slot) { return prefix + std::to_string(slot + 1); }

// Callers index the slots with the default: a value that names no slot means none.
int ValidSlot(int slot) { return slot >= 0 && slot < HeadTailSetting::kSlotCount ? slot : -1; }

}  // namespace

HeadTailSetting::HeadTailSetting(std::string filePath) : filePath_(std::move(filePath)) {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* root = XmlLoadRoot(document, filePath_);
    if (!root) return;
    XmlReadInt(DefaultHead, root, "DefaultHead");
    XmlReadInt(DefaultTail, root, "DefaultTail");
    // A stored default outside 0..3, such as 7 or -2, becomes -1, so callers can index Heads and
    // Tails with it after a check for -1.
    DefaultHead = ValidSlot(DefaultHead);
    DefaultTail = ValidSlot(DefaultTail);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        XmlReadString(Heads[slot], root, SlotName("Head", slot).c_str());
        XmlReadString(Tails[slot], root, SlotName("Tail", slot).c_str());
    }
}

bool HeadTailSetting::Save() const {
    XmlFileWriter writer(filePath_);
    tinyxml2::XMLElement* root = writer.addRoot("Setting");
    XmlWriteInt(root, "DefaultHead", DefaultHead);
    XmlWriteInt(root, "DefaultTail", DefaultTail);
    // Written as Head1..Head4, then Tail1..Tail4; the constructor asks for each slot by its
    // element name.
    for (int slot = 0; slot < kSlotCount; ++slot)
        XmlWriteString(root, SlotName("Head", slot).c_str(), Heads[slot]);
    for (int slot = 0; slot < kSlotCount; ++slot)
        XmlWriteString(root, SlotName("Tail", slot).c_str(), Tails[slot]);
    return writer.Save();
}
