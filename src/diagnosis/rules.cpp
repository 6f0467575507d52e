#include "diagnosis/rules.h"

std::vector<DiagnosisRule> builtin_rules() {
    return {
        {"print-spool-001", kCategoryPrint, u"", u"", u"Stuck in print spooling", u"high",
         u"Your default printer is most likely a network printer or offline - the No.1 cause of slow "
         u"startup and random freezes in CDR. Use 'Temp Virtual Printer' on the Fix tab, or set the "
         u"default printer to Microsoft Print to PDF in system settings."},
        {"font-enum-001", kCategoryFont, u"", u"", u"Stuck in font enumeration/rendering", u"high",
         u"Too many system fonts, or a corrupted font. CDR enumerates all fonts on startup, in the text "
         u"tool and in the font list. Uninstall unused fonts (especially bundled font packs), or check "
         u"recently installed fonts."},
        {"ole-clipboard-001", kCategoryOle, u"ole", u"", u"Stuck in OLE/clipboard data exchange", u"medium",
         u"Most likely triggered by pasting a large bitmap or an embedded Office object. Use 'Paste "
         u"Special - Bitmap' instead, or export the image and then import it."},
        {"plugin-001", kCategoryPlugin, u"", u"", u"Stuck in a third-party plugin", u"high",
         u"The block happens inside a plugin module. Temporarily move its .cpg file out of the Plugins "
         u"folder to verify, then contact the plugin author or find a replacement."},
    };
}

int32_t category_from_name(std::string_view name) {
    struct Name {
        std::string_view text;
        int32_t category;
    };
    static constexpr Name kNames[] = {
        {"plugin", kCategoryPlugin},      {"print", kCategoryPrint},
        {"font", kCategoryFont},          {"ole", kCategoryOle},
        {"cdr_core", kCategoryCdrCore},   {"third_party", kCategoryThirdParty},
        {"system_only", kCategorySystemOnly},
    };
    for (const Name& n : kNames)
        if (n.text == name) return n.category;
    return kCategoryUnclassified;
}
