/*
 * Keeps a list control's rows, a check flag per row and a set of selected indexes, and calls
 * notify with the changed property after each mutation so a view can redraw. addRow and clear keep
 * checks_ as long as rows_, and calls that take an index ignore one past the end.
 */
#include "form/ListView.h"

namespace korvane::form {

const std::string& ListView::cell(size_t r, size_t c) const {
    static const std::string empty;
    // Any out-of-range read gets a reference to one static empty string, which lives for the whole
    // program.
    if (r >= rows_.size() || c >= rows_[r].size()) return empty;
    return rows_[r][c];
}

void ListView::addRow(Row r) {
    rows_.push_back(std::move(r));
    checks_.push_back(false);
    notify(Prop::Rows);
}

void ListView::setRow(size_t i, Row r) {
    if (i >= rows_.size()) return;
    rows_[i] = std::move(r);
    notify(Prop::Row);
}

void ListView::setCell(size_t r, size_t c, std::string text) {
    if (r >= rows_.size()) return;
    // A short row grows and its new cells are empty, so a cell can be set in any column.
    if (rows_[r].size() <= c) rows_[r].resize(c + 1);
    rows_[r][c] = std::move(text);
    notify(Prop::Row);
}

void ListView::clear() {
    rows_.clear();
    checks_.clear();
    selection_.clear();
    notify(Prop::Rows);
}

void ListView::setChecked(size_t i, bool v) {
    // An unchanged flag raises no notification.
    if (i >= checks_.size() || checks_[i] == v) return;
    checks_[i] = v;
    notify(Prop::Row);
}

void ListView::select(size_t i, bool add, Origin origin) {
    // A disabled list takes no click, as on screen.
    if (i >= rows_.size() || (origin == Origin::User && !enabled())) return;
    // A plain select replaces the selection; only a multi-select list keeps it when `add` is set.
    // onSelectItem fires only for a user's choice, so selecting from code starts no handler.
    if (!add || !multiSelect_) selection_.clear();
    selection_.insert(i);
    notify(Prop::Selection);
    if (origin == Origin::User && onSelectItem) onSelectItem(i);
}

void ListView::selectAll() {
    selection_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) selection_.insert(i);
    notify(Prop::Selection);
}

void ListView::clearSelection() {
    selection_.clear();
    notify(Prop::Selection);
}

} // namespace korvane::form
