// Feeds arbitrary bytes to every store loader as its file, then checks that what the
// program writes from the result reads back to the same file, and that the timeline
// operations cope with whatever a project file held.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLCAST_FUZZ=ON \
//       -DQUILLCAST_SANITIZE=address,undefined,fuzzer-no-link
//   cmake --build build-fuzz --target store_loader_fuzz
//   build-fuzz/tests/store/store_loader_fuzz CORPUS_DIR -dict=tests/store/fuzz/store.dict
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Folders.h"
#include "store/CaptionSetting.h"
#include "store/EditHistory.h"
#include "store/HeadTailSetting.h"
#include "store/ParamSetting.h"
#include "store/PipSetting.h"
#include "store/RecordHistory.h"
#include "store/ResourceLibrary.h"

namespace {

std::string g_folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// XML reading folds "\r" into "\n" and drops text that is only white space; strings like
// that cannot come back unchanged, so such files are not compared.
bool Comparable(const std::string& text) {
    if (text.find('\r') != std::string::npos) return false;
    for (size_t close = text.find('>'); close != std::string::npos;
         close = text.find('>', close + 1)) {
        size_t next = text.find('<', close + 1);
        if (next == std::string::npos || next == close + 1 || text.compare(next, 2, "</") != 0)
            continue;
        if (text.find_first_not_of(" \t\n", close + 1) != next) continue;  // real text
        size_t open = text.rfind('<', close);
        bool openingTag = text[open + 1] != '/' && text[open + 1] != '?' && text[close - 1] != '/';
        if (openingTag) return false;  // "<Name>   </Name>"
    }
    return true;
}

// Saving what was loaded, loading that and saving again gives the same file.
void CheckRoundTrip(const std::string& path, const std::function<void()>& loadAndSave) {
    loadAndSave();
    std::string first = ReadFile(path);
    loadAndSave();
    if (Comparable(first) && ReadFile(path) != first) std::abort();
}

std::string WithoutEditTime(std::string text) {
    size_t start = text.find("<EditTime>");
    size_t end = text.find("</EditTime>");
    if (start != std::string::npos && end != std::string::npos) text.erase(start, end - start);
    return text;
}

void ExerciseTimeline(EditInfo& info) {
    (void)info.duration();
    (void)info.hasFragments();
    (void)info.fragmentAt(1000);
    auto video = info.flattenLanes(1, 0, 500);
    auto audio = info.flattenLanes(0, 1, 0);
    EditInfo copy = info;
    for (auto& lane : copy.Lanes) {
        lane->splitAt(1500);
        lane->removeRange(100, 2100);
        lane->setEnableAudio(0);
    }
    if (EditFragment* f = copy.fragmentAt(0)) {
        f->resizeEnd(50);
        f->resizeStart(1 << 30);
        copy.removeFragment(*f);
    }
    copy.shiftAll(-7);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp");
    pattern += "/qcfuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    g_folder = pattern;
    setenv("HOME", g_folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_folder + "/cache").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = GetSettingDir();
    auto fed = [&](const char* name) {
        std::string path = dir + "/" + name;
        WriteFile(path, data, size);
        return path;
    };

    std::string path = fed("ParamSetting.xml");
    CheckRoundTrip(path, [&] { ParamSetting(path).Save(); });
    path = fed("PipSetting.xml");
    CheckRoundTrip(path, [&] { PipSetting(path).Save(); });
    path = fed("CaptionSetting.xml");
    CheckRoundTrip(path, [&] { CaptionSetting(path).Save(); });
    path = fed("HeadTailSetting.xml");
    CheckRoundTrip(path, [&] { HeadTailSetting(path).Save(); });
    path = fed("RecordHistory.xml");
    CheckRoundTrip(path, [&] { RecordHistory(path).Save(); });
    path = fed("MediaResource.xml");
    CheckRoundTrip(path, [&] { ResourceLibrary(path).Save(); });

    // The same bytes as a project and as the history that lists it.
    std::string project = fed("EditItem1.xml");
    {
        EditItem item(1);
        ExerciseTimeline(item.Info);
        item.Save();
    }
    std::string first = ReadFile(project);
    EditItem(1).Save();
    if (Comparable(first) && WithoutEditTime(ReadFile(project)) != WithoutEditTime(first))
        std::abort();

    path = fed("EditHistory.xml");
    ParamSetting param(dir + "/ParamSetting.xml");
    EditHistory history(path, param);
    for (auto& item : history.Items) ExerciseTimeline(item->Info);
    return 0;
}
