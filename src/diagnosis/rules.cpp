/*
 * Supplies the base signatures and turns a classified stack into either a matching rule or a
 * fallback text. match_rules walks the caller's list twice, asking rule_qualifies about each
 * candidate, and turns to fallback_verdict only when both passes find nothing. Nothing is stored
 * between calls.
 */
#include "diagnosis/rules.h"

#include "common/text.h"

// Builds a fresh list on each call, so a caller may extend or change its copy freely. Only the OLE
// rule names a module; the other three have empty module and func and therefore match on category
// alone.
std::vector<DiagnosisRule> builtin_rules() {
    return {
        {"print-spool-001", kCategoryPrint, u"", u"", u"Stuck in print spooling", u"high",
         u"Your default printer is most likely a network printer or offline - the No.1 cause of slow "
         u"startup and random freezes in CDR. Use 'Temp Switch (auto-revert)' on the Fix tab, or set the "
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

FallbackVerdict fallback_verdict(HangCategory category) {
    switch (category) {
        case kCategoryPlugin:
            return {u"Stuck in a third-party plugin", u"Temporarily move the plugin file out to verify."};
        case kCategoryPrint:
            return {u"Likely a print subsystem issue",
                    u"Check the default printer status, try switching to a virtual printer."};
        case kCategoryFont:
            return {u"Likely a font issue", u"Trim system fonts, check recently installed fonts."};
        case kCategoryCdrCore:
            return {u"Blocked in a CDR core module",
                    u"Please submit this stack signature so we can analyze and add it."};
        case kCategoryThirdParty:
            return {u"Blocked in a third-party component",
                    u"This component is not part of CDR itself - submit the signature to confirm its source."};
        // Also reached by an OLE stack that no rule matched, since that category has no case of
        // its own. With only the built-in rules this happens when the blame frame's name and path
        // both lack "ole".
        default:
            return {u"Could not classify automatically",
                    u"Copy the raw stack, or click 'Submit Unknown (anonymous)' on the Cloud tab to help improve the "
                    u"signature database."};
    }
}

namespace {

// All conditions must hold together: equal category, then the module text, then the function text.
// An empty text sets no condition.
bool rule_qualifies(const DiagnosisRule& rule, const Classification& c, const std::vector<StackFrame>& frames) {
    if (rule.category != c.category) return false;
    // Only the blame frame counts here, and either its name or its path is enough, so a folder
    // name in the path can satisfy the rule too.
    if (!rule.module.empty() && !contains_ignoring_case(c.blame_frame.module_name, rule.module) &&
        !contains_ignoring_case(c.blame_frame.image_path, rule.module))
        return false;
    if (rule.func.empty()) return true;
    // Unlike the module, the function may be in any frame of the stack, not just the blamed one.
    for (const StackFrame& f : frames)
        if (contains_ignoring_case(f.symbol, rule.func)) return true;
    return false;
}

}  // namespace

MatchResult match_rules(const std::vector<DiagnosisRule>& rules, const Classification& classification,
                        const std::vector<StackFrame>& frames) {
    MatchResult result;
    // Two passes let a narrow rule win over a broad one listed earlier. With a print rule without
    // module or func at index 0 and one naming a matching module at index 4, the first pass skips
    // index 0 and returns index 4.
    for (bool specific_pass : {true, false}) {
        for (const DiagnosisRule& rule : rules) {
            bool specific = !rule.module.empty() || !rule.func.empty();
            if (specific != specific_pass || !rule_qualifies(rule, classification, frames)) continue;
            result.matched = true;
            // Points into the caller's vector, so that vector must outlive the result; title and
            // advice stay empty on this path.
            result.rule = &rule;
            return result;
        }
    }
    FallbackVerdict v = fallback_verdict(classification.category);
    result.title = std::u16string(v.title);
    result.advice = std::u16string(v.advice);
    return result;
}
