#include "common/settings.h"

AppSettings& app_settings() {
    static AppSettings settings;
    return settings;
}

const std::u16string& product_site_address() { return app_settings().site_address; }
