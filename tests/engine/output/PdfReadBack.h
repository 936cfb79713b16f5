#pragma once

#include <QImage>

#include <string>
#include <vector>

// A PDF file as an independent reader sees it: whether it opened without repairs,
// its page count, its first page's separations and the page rendered as RGB.
struct TPdfReadBack {
    bool Opened = false;
    bool Repaired = false;
    int Pages = 0;
    std::vector<std::string> Separations;
    QImage Page;
};

TPdfReadBack ReadBackPdf(const std::string& FileName, float Dpi = 72);
