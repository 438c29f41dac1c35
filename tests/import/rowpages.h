// The pages the viewer shows of a tackimport screen file, from the rows the
// writer says it keeps (shared by the tests and the fuzz target).
#pragma once

#include <cstddef>
#include <vector>

#include "export/pages.h"

namespace tack::testing_import {

// 24 rows a page: at each pause the last 24 rows shown stand in rows 1 to 24
// with row 25 blank; the last screen shows the last rows (up to 24). A page
// equal to the one before it is left out, as the pages are taken.
inline Pages PagesOfRows(const std::vector<RowCells>& rows) {
    constexpr std::size_t kRowsPerPage = 24;
    auto pageOf = [&rows](std::size_t lastRow) {
        ScreenCells page;
        page.fill(Cell{});
        std::size_t first = lastRow > kRowsPerPage ? lastRow - kRowsPerPage : 0;
        for (std::size_t row = first; row < lastRow; ++row) {
            for (std::size_t column = 0; column < rows[row].size(); ++column) {
                page[(row - first) * rows[row].size() + column] = rows[row][column];
            }
        }
        return page;
    };
    Pages pages;
    auto take = [&pages](const ScreenCells& page) {
        if (pages.empty() || !(pages.back() == page)) pages.push_back(page);
    };
    for (std::size_t pause = kRowsPerPage; pause <= rows.size(); pause += kRowsPerPage)
        take(pageOf(pause));
    take(pageOf(rows.size()));
    return pages;
}

}  // namespace tack::testing_import
