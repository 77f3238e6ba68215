/*
 * Splits a filter string at its bars, joins the parts two by two into name filters, and hands
 * these with the default suffix to a file dialog, which keeps its own filter list when no pair
 * comes out.
 */
#include "app/qt_file_filters.h"

#include <QFileDialog>
#include <QStringList>

#include "app/qt_text.h"

namespace resonote::app {

std::vector<std::string> qtNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t bar = filter.find('|', start);
        const std::size_t end = bar == std::string::npos ? filter.size() : bar;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> filters;
    // A last part without a partner is dropped: the closing "||" of "A|*.a||" leaves the parts
    // "A", "*.a" and "", and the third starts no pair.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        // "*.txt;*.mid" lists its patterns with ';', Qt with blanks.
        std::string patterns;
        std::size_t from = 0;
        while (from <= parts[i + 1].size()) {
            const std::size_t semicolon = parts[i + 1].find(';', from);
            const std::size_t to = semicolon == std::string::npos ? parts[i + 1].size() : semicolon;
            const std::string pattern = parts[i + 1].substr(from, to - from);
            if (!patterns.empty()) patterns += ' ';
            patterns += pattern == "*.*" ? "*" : pattern;
            from = to + 1;
        }
        filters.push_back(parts[i] + " (" + patterns + ")");
    }
    return filters;
}

void setUpFileDialog(QFileDialog& dialog, const std::string& defaultExtension, const std::string& filter) {
    QStringList filters;
    for (const std::string& f : qtNameFilters(filter)) filters << toQt(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // Descriptions that already name their patterns ("(Text files) *.txt")
    // are shown alone; the others with their patterns.
    bool named = !filters.isEmpty();
    // The last " (" is where the patterns were appended, so a description with brackets of its own
    // stays whole. One description without a '*' is enough to show the details for all.
    for (const QString& f : filters) named = named && f.left(f.lastIndexOf(" (")).contains('*');
    dialog.setOption(QFileDialog::HideNameFilterDetails, named);
    std::string suffix = defaultExtension;
    // Only one leading dot goes: ".txt" becomes "txt".
    if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
    dialog.setDefaultSuffix(toQt(suffix));
}

}  // namespace resonote::app
