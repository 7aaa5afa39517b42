#pragma once
// The everyday applications the end-to-end catalogue and its benchmark observe: one or more of
// each kind of accessibility adaptor the provider meets on a Linux desktop (GTK 3, GTK 4, Qt 5,
// Chromium, Gecko, LibreOffice's VCL through GTK 3) and an application with no accessibility at
// all. Each opens a small document of its own, written into the desktop's folder, so that what its
// tree must show is known.

#include "headless_desktop.hpp"

#include <string>
#include <vector>

namespace orvane::testing {

struct CatalogueApplication {
    // How reports name it: the application and its toolkit.
    std::string label;
    std::vector<std::string> argv;
    // Text in the title of its window once it shows the document.
    std::string windowTitle;
    // Text its observation shows once it shows the document (for an application without
    // accessibility, text its window's recognised text holds).
    std::string content;
    // It exports an accessibility tree.
    bool accessible = true;
};

// Writes the documents and profiles into the desktop's folder and answers the catalogue.
std::vector<CatalogueApplication> applicationCatalogue(const HeadlessDesktop& desktop);

} // namespace orvane::testing
