// Where the preferences file lives and how it is read and written on Windows.
#include "i18n/preferences_win32.h"

#include <windows.h>

#include <cstdio>

#include "common/app_data_win32.h"
#include "common/file_system_win32.h"
#include "common/win32_text.h"
#include "i18n/preferences.h"
#include "i18n/strings.h"

std::u16string config_path() {
    const std::u16string folder = app_data_dir();
    return folder.empty() ? folder : folder + u"\\config.json";
}

int32_t system_default_language() { return language_for_langid(GetUserDefaultUILanguage()); }

void choose_startup_language() {
    load_language_tables();
    std::u16string path = config_path();
    FILE* f = path.empty() ? nullptr : _wfopen(to_wide(path).c_str(), L"r");
    if (!f) {
        set_language(uint32_t(system_default_language()));
        return;
    }
    // The file is plain ASCII; the text-mode stream has already turned CR LF into LF.
    std::u16string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(char16_t(static_cast<unsigned char>(c)));
    std::fclose(f);
    if (!text.empty() && text.back() != u'\n') text.push_back(u'\n');
    set_language(uint32_t(language_from_preferences(text, system_default_language())));
}

void save_preferences() {
    std::u16string path = config_path();
    if (!path.empty()) ensure_directory(app_data_dir());
    FILE* f = path.empty() ? nullptr : _wfopen(to_wide(path).c_str(), L"w");
    if (!f) return;
    std::string content = format_preferences(current_language());
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}
