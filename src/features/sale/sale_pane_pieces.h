#pragma once

#include "ground/row.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QIcon>
#include <QString>

struct CheckoutSale;
class ModalOverlay;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The small parts the sale screen's panes and dialogs are made of, and the texts of a row they
// show.
class SalePanePieces {
public:
    // The text of a row's column; empty for a missing or null value.
    static QString text(const Row& row, const char* column);
    // An item's name, "-" when it has none.
    static QString nameOf(const Row& item);
    static QString money(qint64 v);

    // A bold label, its font scale times larger.
    static QLabel* boldLabel(const QString& name, QWidget* parent, double scale);
    static QPushButton* chip(const QString& name, QWidget* parent);
    // The look of a chip in the current theme's colours.
    static QString chipSheet();
    // The look of the screen's main buttons ("ADD TO CART", CHECKOUT).
    static QString accentButtonSheet();
    static QPushButton* textButton(const QString& name, QWidget* parent);
    // An icon button; its icon comes with the pane's colours.
    static QToolButton* iconButton(const QString& name, QWidget* parent);
    static QIcon icon(LineIcons::Icon icon, const QColor& color, int size = 22);
    static QLineEdit* numberField(const QString& name, QWidget* parent);

    static QFrame* dialogFrame(const QString& name);
    // The column of a dialog frame, its title on top.
    static QVBoxLayout* dialogColumn(QFrame* frame, const QString& title, const QColor& titleColor, int spacing);
    // The dialog's last row, at the right: "Cancel" (closing the overlay with no answer), then
    // confirm. Answers the "Cancel" button.
    static QPushButton* dialogButtons(QVBoxLayout* column, QFrame* frame, QPushButton* confirm, ModalOverlay& overlay);

    // The notice of a sale stored on this device until it is back online; OK closes it.
    static QWidget* queuedSaleDialog(ModalOverlay& overlay);
    // The closing dialog of a recorded sale of count lines: its totals, "Done" and "Print
    // Receipt" (closing with true).
    static QWidget* saleCompleteDialog(ModalOverlay& overlay, const CheckoutSale& sale, qsizetype count);
};
