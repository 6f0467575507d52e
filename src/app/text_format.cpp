/*
 * Holds one fixed table of looks, indexed by TextFormatId, and the step from a one-line format to
 * its wrapping form. The table's rows must stay in the enum's order, as nothing but position ties
 * a row to its format. Measuring and drawing both depend on these values, so a change here moves
 * the layout as well.
 */
#include "app/text_format.h"

#include <cstddef>

namespace {

// In TextFormatId order.
constexpr FormatLook kLooks[size_t(TextFormatId::Count)] = {
    {600, 20, TextAlign::Leading, true, false},   // Title
    {600, 15, TextAlign::Leading, true, false},   // CardTitle
    {600, 15, TextAlign::Leading, false, true},   // CardTitleWrapped
    {400, 14, TextAlign::Leading, true, false},   // Body
    {400, 13, TextAlign::Leading, true, false},   // Note
    {400, 13, TextAlign::Leading, false, true},   // Paragraph
    {600, 14, TextAlign::Centre, true, false},    // Button
    {600, 14, TextAlign::Centre, true, true},     // ButtonWrapped
    {600, 17, TextAlign::Centre, true, false},    // LargeButton
    {600, 17, TextAlign::Centre, true, true},     // LargeButtonWrapped
    {400, 14, TextAlign::Centre, true, false},    // Tab
    {400, 13, TextAlign::Centre, true, false},    // Chip
    {700, 15, TextAlign::Centre, true, false},    // Logo
    {400, 13, TextAlign::Leading, false, true},   // Report
    {400, 13, TextAlign::Leading, true, false},   // Status
    {400, 13, TextAlign::Leading, true, false},   // Header
    {400, 12, TextAlign::Leading, false, true},   // Hint
    {700, 17, TextAlign::Leading, true, false},   // Brand
};

}  // namespace

// An id outside the table, Count included, gets Body's look instead of a read past the end.
const FormatLook& format_look(TextFormatId format) {
    return kLooks[size_t(format) < size_t(TextFormatId::Count) ? size_t(format) : size_t(TextFormatId::Body)];
}

// The result can differ in more than wrapping: Body is 14 units and centred vertically, Paragraph
// 13 and set from the top. A text must therefore be measured again in the format returned. Title,
// Tab and others without a wrapping form come back unchanged and stay on one line.
TextFormatId wrapped_form(TextFormatId format) {
    switch (format) {
        case TextFormatId::CardTitle: return TextFormatId::CardTitleWrapped;
        case TextFormatId::Note:
        case TextFormatId::Status:
        case TextFormatId::Header:
        case TextFormatId::Body: return TextFormatId::Paragraph;
        case TextFormatId::Button: return TextFormatId::ButtonWrapped;
        case TextFormatId::LargeButton: return TextFormatId::LargeButtonWrapped;
        default: return format;
    }
}
