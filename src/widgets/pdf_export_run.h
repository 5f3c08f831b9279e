#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// Runs a PDF export a page started: a failure of any step is reported with the site tag and shown
// in the page's transient bar as "PDF export error: " (Myanmar "PDF ထုတ်ရာတွင် အမှား: ") and its
// text while the page is there; the page is left as it was. Never throws.
class PdfExportRun {
public:
    PdfExportRun() = delete;

    static void launch(QWidget* page, const QString& site, std::function<QCoro::Task<>()> action);
    static QCoro::Task<> run(QWidget* page, QString site, std::function<QCoro::Task<>()> action);
};
