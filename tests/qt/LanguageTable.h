#pragma once
// The skin's language table of one language, read as the program reads its own, and the kit's
// text lookup set to a table for a while.
#include "core/ResourceConfig.h"
#include "platform/kit/DialogBuilder.h"
#include "tests/qt/TempFolder.h"

#include <filesystem>
#include <string>

namespace TestSupport {

// index as in Language.ini: 0 Chinese, 1 English, 2 Spanish, 3 German, 4 Italian.
inline Tessaryn::CResourceConfig LanguageTable(int index)
{
    static const char* const folders[] = {"CN", "EN", "ESP", "GEN", "IT"};
    TempFolder f;
    f.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=" + std::to_string(index) + "\n");
    std::filesystem::create_directory_symlink(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin" /
                                                  folders[index],
                                              f.Path() / "ZD350Skin" / folders[index]);
    return Tessaryn::CResourceConfig(f.Path());
}

// Layouts and the kit's own texts take theirs from the table while this lives.
class PromptLookupInForce {
public:
    explicit PromptLookupInForce(const Tessaryn::CResourceConfig& texts) : previous_(Kit::GetPromptLookup())
    {
        Kit::SetPromptLookup([&texts](int key) { return texts.GetPromptText(key); });
    }
    ~PromptLookupInForce() { Kit::SetPromptLookup(previous_); }
    PromptLookupInForce(const PromptLookupInForce&) = delete;
    PromptLookupInForce& operator=(const PromptLookupInForce&) = delete;

private:
    Kit::PromptLookup previous_;
};

}  // namespace TestSupport
