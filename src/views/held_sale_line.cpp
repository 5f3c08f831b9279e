/*
 * Reads a sale line back from the server for a page and boils the outcome down to a value or
 * nothing, showing a failure bar if the read throws.
 */
#include "views/held_sale_line.h"

#include "data/failure_words.h"
#include "widgets/transient_bar.h"

#include <QPointer>
#include <QWidget>

#include <exception>

QCoro::Task<std::optional<SaleLineWrites::OnServer>> HeldSaleLine::readBack(QWidget* page, QString lineId)
{
    QPointer<QWidget> self(page);
    std::exception_ptr unread;
    SaleLineWrites::OnServer held;
    try {
        QCoro::Task<SaleLineWrites::OnServer> reading = SaleLineWrites::readBack(lineId);
        held = co_await std::move(reading);
    } catch (...) {
        unread = std::current_exception();
    }
    // Tested before the error, since a closed page has nowhere to show the bar.
    if (!self)
        co_return std::nullopt;
    if (unread) {
        TransientBar::show(self, FailureWords::answerLost(), TransientBar::Kind::Failure);
        co_return std::nullopt;
    }
    co_return held;
}
