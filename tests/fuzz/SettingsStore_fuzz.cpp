// The settings store file: any file reads (as empty when it does not follow the format),
// and a value written over it reads back.
#include <stdlib.h>

#include <cstdio>

#include <fstream>
#include <string>

#include "Platform/SettingsStore.h"
#include "fuzz/FuzzHarness.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/ge-fuzz-settings-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

} // namespace

GE_FUZZ_HARNESS(SettingsStore, 4 << 20, 64) {
    const std::string path = Folder() + "/settings.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    plat::SettingsStore store(path);
    std::string text;
    int32_t number = 0;
    store.GetString("Quillmark Games", "Language", &text);
    store.GetInt("Window", "Width", &number);
    if (store.SetString("Window", "Title", "Quill")) {
        FUZZ_CHECK(store.GetString("window", "title", &text) && text == "Quill");
        FUZZ_CHECK(store.Remove("Window", "Title"));
    }
}

GE_FUZZ_SEEDS(SettingsStore) {
    const std::string path = Folder() + "/seed.txt";
    std::remove(path.c_str());
    plat::SettingsStore store(path);
    store.SetString("Quillmark Games", "Language", "english");
    store.SetInt("Window", "Width", 1280);
    store.SetString("Window", "Title", "a \"quoted\" = value");
    std::ifstream in(path, std::ios::binary);
    fuzz::Seeds seeds = {fuzz::Input(std::istreambuf_iterator<char>(in), {})};
    seeds.push_back(fuzz::Bytes(""));
    seeds.push_back(fuzz::Bytes("[Window]\nWidth=12\n[Window]\nWidth=13\n"));
    return seeds;
}
