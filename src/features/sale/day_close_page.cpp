/*
 * Runs the page that opens a cash drawer, shows what it should hold and closes it against a
 * counted amount. load() is where the drawer state is replaced; showState(), refreshFigures() and
 * rebuildHistory() then redraw the page from that state. openShift() and closeShift() invalidate
 * running loads, mark the page busy and pass their write to writeShift(), which reloads before it
 * frees the page. Data changes reach load() through a debounce timer and wait while the page is
 * busy.
 */
#include "features/sale/day_close_page.h"

#include "core/theme/app_colors.h"
#include "data/error_text.h"
#include "data/offline_writes.h"
#include "data/sync_engine.h"
#include "ground/f.h"
#include "ground/money_round.h"
#include "l10n/retranslatable.h"
#include "l10n/tx.h"
#include "l10n/zawgyi.h"
#include "shop/shifts/day_close_service.h"
#include "shop/shifts/drawer_variance.h"
#include "widgets/app_fields.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/page_header_bar.h"
#include "widgets/premium_card.h"
#include "widgets/responsive.h"
#include "widgets/skeleton_list_page.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace {

const Tx kDayCloseLoadError{"Load error: ", "ဖွင့်၍မရပါ: "};
const Tx kDayCloseTooLarge{"Too large to count", "ရေတွက်၍ မရနိုင်လောက်အောင် များနေသည်"};

// An amount of the page: a figure when it can be held in whole kyat, else the failure's words.
QString dayCloseAmount(double value)
{
    return MoneyRound::fitsKyat(value) ? F::mmk(value) : kDayCloseTooLarge.text();
}

QLabel* dayCloseLabel(QWidget* parent, const char* name, bool wrap = false)
{
    QLabel* label = wrap ? new WrapLabel(parent) : new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    if (wrap)
        label->setWordWrap(true);
    return label;
}

QFrame* dayCloseDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

// HexArgb keeps the alpha channel, which the plain name() drops. The pale fills and borders made
// with setAlphaF() would turn solid without it.
QString dayCloseCss(const QColor& c) { return c.name(QColor::HexArgb); }

// An amount field with its floating label and the hint under it.
QLineEdit* dayCloseAmountField(QWidget* parent, const char* name, const Tx& label, const Tx& hint)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    appInput(field, label, {.hint = hint});
    return field;
}

// The tall primary button that ends a card's form.
BusyButton* dayCloseFormButton(QWidget* parent, const char* name)
{
    auto* button = new BusyButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("kind", "primary");
    button->setFixedHeight(50);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The emphasised row is the last of the six.
constexpr int kDayCloseRows = 6;

}  // namespace

DayClosePage::DayClosePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dayClosePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header = new PageHeaderBar(this);
    connect(m_header, &PageHeaderBar::backRequested, this, &DayClosePage::backRequested);
    outer->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_skeleton = new SkeletonListPage(6, true, false, m_stack);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dayCloseBody"));
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(0);

    // The note field is created once and put in no layout here; showState() moves it into
    // whichever form is visible. It has to exist before the first showState() call.
    m_note = new QLineEdit(body);
    m_note->setObjectName(QStringLiteral("note"));
    appInput(m_note, Tx{"Note (optional)", "မှတ်ချက် (ဖြည့်လိုမှ)"});

    buildOpenCard();
    buildShiftCards();
    m_column->addWidget(m_openCard);
    m_column->addWidget(m_shiftCards);
    m_column->addSpacing(22);
    m_historyHeading = dayCloseLabel(body, "historyHeading");
    m_column->addWidget(m_historyHeading);
    m_column->addSpacing(10);
    m_history = new QWidget(body);
    m_history->setObjectName(QStringLiteral("history"));
    m_historyLayout = new QVBoxLayout(m_history);
    m_historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historyLayout->setSpacing(10);
    m_column->addWidget(m_history);
    m_column->addStretch(1);
    m_scroll->setWidget(capWidth(body));
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_scroll);
    outer->addWidget(m_stack, 1);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kReloadDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] {
        // An open or close under way keeps the page until its own reload has landed; a change
        // that comes meanwhile is loaded once the page is free again.
        if (m_busy) {
            m_reloadWhenFree = true;
            return;
        }
        UiGuard::launch(this, kDayCloseLoadError.text(), [this] { return load(); });
    });
    // The signal's argument is ignored: each reported data change asks for a reload, whatever it
    // was about.
    SyncEngine::dataChanged().listen(this, [this](const int&) { scheduleReload(); });

    // Refresh and F5 start a load directly, without waiting for the debounce timer.
    const auto startLoad = [this] { UiGuard::launch(this, kDayCloseLoadError.text(), [this] { return load(); }); };
    connect(m_header, &PageHeaderBar::refreshRequested, this, startLoad);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, startLoad);
    connect(m_openButton, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, Tx{"Error: ", "အမှား: "}, [this] { return openShift(); }); });
    connect(m_closeButton, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, Tx{"Error: ", "အမှား: "}, [this] { return closeShift(); }); });
    // Return goes through the button's click(), which does nothing while the button is disabled,
    // so the busy state blocks the keyboard too. The counted field has no such link: closing takes
    // the button itself.
    connect(m_float, &QLineEdit::returnPressed, m_openButton, &QPushButton::click);
    connect(m_counted, &QLineEdit::textChanged, this, [this] { refreshVariance(); });

    Retranslatable::bind(this, [this] { retranslate(); });
    recolour();
    // Run last, since it needs both cards and the note field: it puts the note into a form and
    // picks the card to show.
    showState();
}

QToolButton* DayClosePage::refreshButton() const { return m_header->refreshButton(); }

QToolButton* DayClosePage::backButton() const { return m_header->backButton(); }

void DayClosePage::buildOpenCard()
{
    auto* inner = new QWidget;
    m_openLayout = new QVBoxLayout(inner);
    m_openLayout->setContentsMargins(0, 0, 0, 0);
    m_openLayout->setSpacing(10);
    m_openTitle = dayCloseLabel(inner, "openTitle");
    m_openText = dayCloseLabel(inner, "openText", true);
    m_float = dayCloseAmountField(inner, "openingFloat", Tx{"Opening float", "အစဝင်ငွေ"},
                                  Tx{"Cash in the drawer before the first sale", "ပထမဆုံးအရောင်းမတိုင်မီ ငွေတိုက်ထဲရှိငွေ"});
    m_openButton = dayCloseFormButton(inner, "openDrawer");
    m_openLayout->addWidget(m_openTitle);
    m_openLayout->addWidget(m_openText);
    m_openLayout->addWidget(m_float);
    m_openLayout->addWidget(m_openButton);  // the note goes in above the button
    m_openCard = new PremiumCard(inner);
    m_openCard->setObjectName(QStringLiteral("openCard"));
}

void DayClosePage::buildShiftCards()
{
    m_shiftCards = new QWidget;
    m_shiftCards->setObjectName(QStringLiteral("shiftCards"));
    auto* cards = new QVBoxLayout(m_shiftCards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);

    auto* figures = new QWidget;
    auto* f = new QVBoxLayout(figures);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(0);
    auto* since = new QHBoxLayout;
    since->setSpacing(8);
    m_openSinceIcon = new QLabel(figures);
    m_openSince = dayCloseLabel(figures, "openSince", true);
    since->addWidget(m_openSinceIcon);
    since->addWidget(m_openSince, 1);
    f->addLayout(since);
    f->addSpacing(10);
    f->addWidget(dayCloseDivider(figures));
    f->addSpacing(5);
    // Each pass adds one caption and amount pair. The last pass first draws a divider, which sets
    // the expected total apart from the five figures above it.
    for (int i = 0; i < kDayCloseRows; ++i) {
        if (i == kDayCloseRows - 1) {
            f->addSpacing(5);
            f->addWidget(dayCloseDivider(figures));
            f->addSpacing(5);
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 5, 0, 5);
        auto* caption = dayCloseLabel(figures, "caption", true);
        auto* amount = dayCloseLabel(figures, "amount");
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(caption, 1);
        row->addWidget(amount);
        f->addLayout(row);
        // Both lists share one index, and its meaning is fixed by the caption array in
        // retranslate() and the amount array in refreshFigures(): 0 is the opening float, 1 cash
        // sales, 5 the expected cash. A new or moved row must be changed in both arrays and in
        // kDayCloseRows, and refreshFigures() also writes caption 1 by number.
        m_rowCaptions << caption;
        m_rowAmounts << amount;
    }
    // All the amounts are created under the name "amount"; the total then gets a name of its own,
    // so it can be found apart from the others.
    m_rowAmounts.last()->setObjectName(QStringLiteral("expectedCash"));
    f->addSpacing(8);
    m_cashNote = dayCloseLabel(figures, "cashNote", true);
    f->addWidget(m_cashNote);
    m_figuresCard = new PremiumCard(figures);
    m_figuresCard->setObjectName(QStringLiteral("figuresCard"));

    auto* count = new QWidget;
    m_countLayout = new QVBoxLayout(count);
    m_countLayout->setContentsMargins(0, 0, 0, 0);
    m_countLayout->setSpacing(10);
    m_countTitle = dayCloseLabel(count, "countTitle");
    m_counted = dayCloseAmountField(count, "countedCash", Tx{"Counted cash", "ရေတွက်ရရှိငွေ"},
                                    Tx{"What is actually in the drawer", "ငွေတိုက်ထဲ အမှန်တကယ်ရှိသည့်ငွေ"});
    m_banner = new QWidget(count);
    m_banner->setObjectName(QStringLiteral("varianceBanner"));
    // Makes this plain widget paint the background and border that refreshVariance() gives it by
    // stylesheet.
    m_banner->setAttribute(Qt::WA_StyledBackground, true);
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(14, 12, 14, 12);
    banner->setSpacing(8);
    m_varianceIcon = new QLabel(m_banner);
    m_varianceText = dayCloseLabel(m_banner, "varianceText", true);
    banner->addWidget(m_varianceIcon);
    banner->addWidget(m_varianceText, 1);
    // The banner's place under the counted field is kept while it is hidden, and holds two lines
    // of text: typing the count never moves the button below it.
    QSizePolicy keep = m_banner->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_banner->setSizePolicy(keep);
    // The label's stylesheet is set only later, in refreshVariance(), so the height is measured
    // with a font built by hand. Its 14 pixels lie slightly above the sheet's 13.5; if the sheet's
    // size grows, this one must grow with it, or two lines no longer fit the reserved place.
    QFont bannerFont = m_varianceText->font();
    bannerFont.setPixelSize(14);
    bannerFont.setBold(true);
    m_varianceText->setMinimumHeight(2 * QFontMetrics(bannerFont).lineSpacing());
    m_closeButton = dayCloseFormButton(count, "closeDrawer");
    m_countLayout->addWidget(m_countTitle);
    m_countLayout->addWidget(m_counted);
    m_countLayout->addWidget(m_banner);
    m_countLayout->addWidget(m_closeButton);  // the note goes in above the button
    m_countCard = new PremiumCard(count);
    m_countCard->setObjectName(QStringLiteral("countCard"));

    cards->addWidget(m_figuresCard);
    cards->addWidget(m_countCard);
}

QWidget* DayClosePage::openCard() const { return m_openCard; }
QWidget* DayClosePage::shiftCards() const { return m_shiftCards; }

// expectedKyat() can throw when the figures do not fit whole kyat; load() tries it once and
// records the outcome in m_figuresFailed. Callers that draw must look at that flag before calling
// this.
qint64 DayClosePage::expectedCash() const { return m_breakdown.expectedKyat(); }

void DayClosePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadedOnce)
        return;
    // Set before the load starts, so hiding and showing the page again does not load a second
    // time. Later loads come from data changes, the refresh button, F5 or a write.
    m_loadedOnce = true;
    UiGuard::launch(this, kDayCloseLoadError.text(), [this] { return load(); });
}

void DayClosePage::changeEvent(QEvent* event)
{
    // Colours are written into stylesheets and pixmaps, so they do not follow a new palette by
    // themselves. recolour() sets sheets on child widgets only: one set on the page itself would
    // send StyleChange back to this method and run it again.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recolour();
}

// start() restarts a timer that is already running, so a burst of changes leads to one load,
// kReloadDebounceMs after the last of them.
void DayClosePage::scheduleReload() { m_debounce->start(); }

void DayClosePage::retranslate()
{
    m_header->setTitle(Tx{"Day Close", "နေ့ချုပ်"});
    m_openTitle->setText(Tx{"No drawer open", "ငွေတိုက် ဖွင့်မထားပါ"});
    m_openText->setText(Tx{"Open the drawer with the cash you are starting the day with. Everything taken and paid out "
                           "after that is counted against it.",
                           "နေ့စတင်ချိန်မှာ ငွေတိုက်ထဲရှိတဲ့ ငွေပမာဏနဲ့ ဖွင့်ပါ။ ထို့နောက် ဝင်ငွေ/ထွက်ငွေအားလုံးကို "
                           "အဲဒီအပေါ်မှာ တွက်ပါမယ်။"});
    m_openButton->setLiteralText(Tx{"OPEN DRAWER", "ငွေတိုက် ဖွင့်မည်"});
    m_openButton->setIcon(LineIcons::icon(LineIcons::Icon::LockOpen, onAccent));
    m_countTitle->setText(Tx{"Count the drawer", "ငွေတိုက် ရေတွက်ပါ"});
    m_closeButton->setLiteralText(Tx{"CLOSE DRAWER", "ငွေတိုက် ပိတ်မည်"});
    m_closeButton->setIcon(LineIcons::icon(LineIcons::Icon::Lock, onAccent));
    m_cashNote->setText(Tx{"Cash only. Sales taken by KBZPay, Wave, AYA or bank transfer never reached the drawer, so they "
                           "are not counted here. Refunds are not subtracted — a return carries no record of how it was "
                           "paid back. A reversed sale is left out of cash sales: the reversal gave its money back.",
                           "ငွေသားသာ တွက်ပါသည်။ KBZPay၊ Wave၊ AYA သို့မဟုတ် ဘဏ်လွှဲဖြင့် ရရှိသောငွေများသည် ငွေတိုက်ထဲ "
                           "မရောက်သဖြင့် ဤနေရာတွင် မပါဝင်ပါ။ ပြန်အမ်းငွေကိုလည်း မနုတ်ပါ — ပြန်အမ်းစာရင်းတွင် "
                           "ဘယ်လိုပြန်ပေးခဲ့ကြောင်း မှတ်တမ်းမရှိပါ။ ပြန်ပြင်ထားသော အရောင်းကို ငွေသားအရောင်းတွင် မထည့်ပါ — "
                           "ပြန်ပြင်ခြင်းက ၎င်း၏ ငွေကို ပြန်ပေးပြီး ဖြစ်သည်။"});
    // The order must match the amounts in refreshFigures(), with the expected cash last.
    const Tx captions[kDayCloseRows] = {
        Tx{"Opening float", "အစဝင်ငွေ"},     Tx{"Cash sales", "ငွေသားအရောင်း"},
        Tx{"Debt collected", "အကြွေးပြန်ရငွေ"}, Tx{"Expenses paid", "အသုံးစရိတ်"},
        Tx{"Paid to suppliers", "ပေးသွင်းသူသို့ ပေးချေငွေ"}, Tx{"Should be in the drawer", "ငွေတိုက်ထဲ ရှိသင့်သည်"}};
    for (int i = 0; i < kDayCloseRows; ++i)
        m_rowCaptions[i]->setText(captions[i]);
    m_historyHeading->setText(Tx{"Past closes", "ယခင် နေ့ချုပ်များ"});
    // This must come after the caption loop: the loop writes the plain "Cash sales" caption, and
    // refreshFigures() then adds the reversed amount to it again. The history is rebuilt because
    // its cards get their texts only when they are created.
    refreshFigures();
    rebuildHistory();
}

void DayClosePage::recolour()
{
    const QString secondary = dayCloseCss(secondaryText());
    const QString primary = dayCloseCss(primaryText());
    const QString accent = dayCloseCss(accentColor());
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_openTitle->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 900;").arg(primary));
    m_openText->setStyleSheet(QStringLiteral("color: %1; font-size: 13.5px;").arg(secondary));
    m_countTitle->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 900;").arg(primary));
    m_openSince->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(primary));
    m_openSinceIcon->setPixmap(LineIcons::pixmap(LineIcons::Icon::LockOpen, 20, successColor()));
    m_cashNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(secondary));
    for (int i = 0; i < kDayCloseRows; ++i) {
        const bool emphasised = i == kDayCloseRows - 1;
        m_rowCaptions[i]->setStyleSheet(
            emphasised ? QStringLiteral("color: %1; font-size: 15px; font-weight: 900;").arg(primary)
                       : QStringLiteral("color: %1; font-size: 13.5px; font-weight: 500;").arg(secondary));
        // refreshFigures() writes the same sheet for the last row, since a load can change
        // m_figuresFailed without any change of palette. Size, weight and the choice of colour
        // must be kept alike in both places.
        m_rowAmounts[i]->setStyleSheet(emphasised
                                           ? QStringLiteral("color: %1; font-size: 16px; font-weight: 900;")
                                                 .arg(m_figuresFailed ? dayCloseCss(dangerColor()) : accent)
                                           : QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(primary));
    }
    // The dividers are kept in no member; they are found by the object name that dayCloseDivider()
    // gives them.
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("divider")))
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(dayCloseCss(chipBorder())));
    m_historyHeading->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(accent));
    // The banner and the history cards also carry fixed colours, so both are drawn anew.
    refreshVariance();
    rebuildHistory();
}

void DayClosePage::showState()
{
    // Derives what is visible and enabled from m_loading, m_current and m_busy alone, so it can be
    // called again after a change to any of them.
    m_stack->setCurrentWidget(m_loading ? static_cast<QWidget*>(m_skeleton) : m_scroll);
    const bool open = m_current.has_value();
    m_openCard->setVisible(!open);
    m_shiftCards->setVisible(open);
    // The one note field sits in the form that is shown, just above its button.
    QVBoxLayout* target = open ? m_countLayout : m_openLayout;
    // indexOf() is negative when the note is not in this layout, so it moves only when the form
    // changes and is otherwise left where it stands.
    if (target->indexOf(m_note) < 0) {
        // The button must be the last item of both forms. The open form holds four items before
        // the note arrives, so the note goes in at index 3 and pushes the button to 4.
        target->insertWidget(target->count() - 1, m_note);
        // A move to a new parent hides a widget, so it has to be shown again.
        m_note->show();
    }
    m_float->setEnabled(!m_busy);
    m_counted->setEnabled(!m_busy);
    m_note->setEnabled(!m_busy);
    m_openButton->setEnabled(!m_busy);
    // Only the button of the visible form shows progress: Open while no shift is open, Close while
    // one is.
    m_openButton->setBusy(m_busy && !open);
    m_closeButton->setBusy(m_busy && open);
    // This is not the last word: refreshVariance() below sets the same button again and also asks
    // that the figures can be counted.
    m_closeButton->setEnabled(!m_busy && !m_counted->text().trimmed().isEmpty());
    refreshVariance();
}

void DayClosePage::refreshFigures()
{
    // Without an open shift the old text stays, in a card that showState() has hidden.
    if (m_current)
        m_openSince->setText(Tx{"Open since %1", "%1 ကတည်းက ဖွင့်ထားသည်"}.arg(F::dateTime(m_current->openedAt)));
    // Money paid out is negated for display: expenses of 15000 are passed on as -15000. The
    // expected cash is not in this array, as it is drawn on its own below.
    const double amounts[kDayCloseRows - 1] = {m_breakdown.openingFloat, m_breakdown.cashSales,
                                               m_breakdown.creditCollected, -m_breakdown.expenses,
                                               -m_breakdown.supplierPaid};
    for (int i = 0; i < kDayCloseRows - 1; ++i)
        m_rowAmounts[i]->setText(dayCloseAmount(amounts[i]));
    // Reversed cash sales stand in the caption of the cash sales they were taken from.
    const Tx cashSales{"Cash sales", "ငွေသားအရောင်း"};
    // Both branches write the caption, so a reversed amount from an earlier load does not stay
    // when the new figures have none.
    if (m_breakdown.reversedSales != 0) {
        const QString reversed = F::mmk(m_breakdown.reversedSales);
        m_rowCaptions[1]->setText(Tx(cashSales.en + QStringLiteral(" (less ") + reversed + QStringLiteral(" reversed)"),
                                     cashSales.my + QStringLiteral(" (ပြန်ပြင်ထားသော ") + reversed + QStringLiteral(" နုတ်ပြီး)")));
    } else {
        m_rowCaptions[1]->setText(cashSales);
    }
    QLabel* expected = m_rowAmounts.last();
    // The conditional calls expectedCash() only when the figures are good; with failed figures the
    // call would throw in the middle of the redraw.
    expected->setText(m_figuresFailed ? kDayCloseTooLarge.text() : F::mmk(expectedCash()));
    expected->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 900;")
                                .arg(dayCloseCss(m_figuresFailed ? dangerColor() : accentColor())));
    refreshVariance();
}

void DayClosePage::refreshVariance()
{
    // Runs on every change of the counted text and after each redraw of state, figures or colours.
    // An empty field hides the banner and disables closing, so nothing typed is not the same as a
    // typed 0.
    const QString typed = m_counted->text().trimmed();
    const double counted = F::asDouble(typed);
    // No close on figures that cannot be counted: there would be no expected cash to close with.
    const bool countable = !m_figuresFailed && MoneyRound::fitsKyat(counted);
    m_closeButton->setEnabled(!m_busy && !typed.isEmpty() && countable);
    m_banner->setVisible(!typed.isEmpty());
    if (typed.isEmpty())
        return;
    // A count of 118000 against an expected 120000 gives -2000. When the amounts cannot be
    // counted, 0 stands in so that judge() has a usable value, and the colour, icon and text below
    // are then chosen by countable instead.
    const double variance = countable ? counted - double(expectedCash()) : 0;
    const DrawerVariance::Status status = DrawerVariance::judge(variance);
    const QColor colour = countable ? DrawerVariance::colour(status) : dangerColor();
    QColor fill = colour;
    fill.setAlphaF(0.14f);
    QColor border = colour;
    border.setAlphaF(0.5f);
    // The selector names the banner by its object name, so the border and fill do not spread to
    // the icon and text inside it.
    m_banner->setStyleSheet(QStringLiteral("QWidget#varianceBanner { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                .arg(dayCloseCss(fill), dayCloseCss(border)));
    m_varianceIcon->setPixmap(LineIcons::pixmap(countable && status == DrawerVariance::Status::balanced
                                                    ? LineIcons::Icon::CheckCircle
                                                    : LineIcons::Icon::ErrorOutline,
                                                20, colour));
    m_varianceText->setStyleSheet(QStringLiteral("color: %1; font-size: 13.5px; font-weight: 700; background: transparent; border: none;")
                                      .arg(dayCloseCss(colour)));
    m_varianceText->setText(countable ? DrawerVariance::bannerText(variance).text() : kDayCloseTooLarge.text());
}

void DayClosePage::rebuildHistory()
{
    // takeAt() hands over the layout item, which is deleted here. The widget in it is a separate
    // object and goes through deleteLater(), once control is back in the event loop.
    while (QLayoutItem* item = m_historyLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    QList<ShiftSession> closed;
    // A session without a closing time is left out, so the shift that is still open does not
    // appear among the past closes and closedAt can be read below without a test.
    for (const ShiftSession& s : m_recent)
        if (s.closedAt)
            closed << s;
    if (closed.isEmpty()) {
        auto* empty = new QWidget(m_history);
        empty->setObjectName(QStringLiteral("historyEmpty"));
        auto* e = new QVBoxLayout(empty);
        e->setContentsMargins(0, 18, 0, 18);
        e->setSpacing(6);
        auto* icon = new QLabel(empty);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(LineIcons::pixmap(LineIcons::Icon::Storefront, 44, secondaryText()));
        auto* title = dayCloseLabel(empty, "historyEmptyTitle", true);
        title->setAlignment(Qt::AlignCenter);
        title->setText(Tx{"Nothing closed yet", "ပိတ်ထားသည့် မှတ်တမ်း မရှိသေးပါ"});
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(dayCloseCss(primaryText())));
        auto* sub = dayCloseLabel(empty, "historyEmptyText", true);
        sub->setAlignment(Qt::AlignCenter);
        sub->setText(Tx{"Once you close a drawer it is listed here with what was counted and what was expected.",
                        "ငွေတိုက်တစ်ခု ပိတ်ပြီးတိုင်း ရေတွက်ရရှိငွေနှင့် ရှိသင့်ငွေတို့နှင့်အတူ ဤနေရာတွင် ပြပါမည်။"});
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(dayCloseCss(secondaryText())));
        e->addWidget(icon);
        e->addWidget(title);
        e->addWidget(sub);
        m_historyLayout->addWidget(empty);
        return;
    }
    for (const ShiftSession& s : closed) {
        // A variance that was not recorded counts as 0, as do the counted and expected amounts in
        // the subtitle. One too large for whole kyat is judged as 0, but takes the danger colour
        // and the failure's words.
        const double variance = s.variance.value_or(0);
        const bool countable = MoneyRound::fitsKyat(variance);
        const DrawerVariance::Status status = DrawerVariance::judge(countable ? variance : 0);
        const QColor colour = countable ? DrawerVariance::colour(status) : dangerColor();
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* badge = new QLabel(inner);
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        QColor fill = colour;
        fill.setAlphaF(0.16f);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(dayCloseCss(fill)));
        badge->setPixmap(LineIcons::pixmap(countable && status == DrawerVariance::Status::balanced
                                               ? LineIcons::Icon::Check
                                               : LineIcons::Icon::ErrorOutline,
                                           20, colour));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = dayCloseLabel(inner, "historyTitle");
        title->setText(F::dateTime(*s.closedAt));
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(dayCloseCss(primaryText())));
        auto* sub = dayCloseLabel(inner, "historySubtitle", true);
        sub->setText(Tx{"Counted %1 · Expected %2", "ရေတွက်ရရှိ %1 · ရှိသင့် %2"}.arg(
            dayCloseAmount(s.countedCash.value_or(0)), dayCloseAmount(s.expectedCash.value_or(0))));
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5px;").arg(dayCloseCss(secondaryText())));
        texts->addWidget(title);
        texts->addWidget(sub);
        auto* trailing = dayCloseLabel(inner, "historyVariance");
        trailing->setText(countable ? DrawerVariance::historyText(variance).text() : kDayCloseTooLarge.text());
        trailing->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 900;").arg(dayCloseCss(colour)));
        row->addWidget(badge);
        row->addLayout(texts, 1);
        row->addWidget(trailing);
        auto* card = new PremiumCard(inner, m_history);
        card->setObjectName(QStringLiteral("historyCard"));
        card->setPadding(QMargins(14, 12, 14, 12));
        card->setMargin(QMargins(0, 0, 0, 0));
        m_historyLayout->addWidget(card);
    }
}

void DayClosePage::setBusy(bool busy)
{
    m_busy = busy;
    showState();
}

void DayClosePage::announce(const QString& text) { TransientBar::show(this, text); }

QCoro::Task<> DayClosePage::load()
{
    // The page can be destroyed while the read is awaited. Until self has been tested, only locals
    // are used, which is why the result and both failures are kept in variables first.
    QPointer<DayClosePage> self(this);
    // Each load takes a new number, and only the newest may change the page. If a second load
    // starts while the first is still reading, the first finds its number outdated and ends
    // without a trace; invalidate() does the same to loads begun before a write.
    const quint64 generation = m_loads.next();
    DrawerState state;
    std::exception_ptr failure;
    std::exception_ptr figuresFailure;
    try {
        QCoro::Task<DrawerState> reading = DayCloseService::loadDrawer(QDateTime::currentDateTime());
        state = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Figures past what whole kyat can hold are shown as a failure, never as a number.
        try {
            (void)state.breakdown.expectedKyat();
        } catch (...) {
            figuresFailure = std::current_exception();
        }
    }
    if (!self || !m_loads.isCurrent(generation))
        co_return;
    // Cleared after a failure too, so the skeleton gives way to the page and its refresh button
    // stays of use.
    m_loading = false;
    // A failed read keeps the state of the last good load on screen. m_figuresFailed changes
    // together with m_breakdown, because it describes exactly those figures.
    if (!failure) {
        m_current = state.current;
        m_recent = state.recent;
        m_breakdown = state.breakdown;
        m_figuresFailed = static_cast<bool>(figuresFailure);
    }
    showState();
    refreshFigures();
    rebuildHistory();
    if (failure)
        UiGuard::showFailure(this, QString(), failure);
    else if (figuresFailure)
        TransientBar::show(this,
                           Tx{"This shift's figures are too large to count in kyat: check its sales, payments and expenses.",
                              "ဤအလှည့်၏ ကိန်းဂဏန်းများသည် ကျပ်ဖြင့် ရေတွက်၍ မရနိုင်လောက်အောင် များနေပါသည် - "
                              "အရောင်း၊ ပေးချေမှုနှင့် အသုံးစရိတ်များကို စစ်ဆေးပါ။"},
                           TransientBar::Kind::Failure);
    // Emitted after a failed load as well, but not by a load that was overtaken or whose page is
    // gone.
    emit loadFinished();
}

QString DayClosePage::readableShiftError(const std::exception_ptr& error)
{
    const QString text = errorText(error);
    // The code is looked for anywhere in the text, since other words may stand around it. Errors
    // with neither code fall through to UiGuard::word().
    if (text.contains(QLatin1String("SHIFT_ALREADY_OPEN")))
        return Tx{"A drawer is already open. Close it before opening another.",
                  "ငွေတိုက်တစ်ခု ဖွင့်ထားပြီးဖြစ်သည်။ အသစ်မဖွင့်မီ ၎င်းကို ပိတ်ပါ။"};
    if (text.contains(QLatin1String("SHIFT_NOT_OPEN")))
        return Tx{"That shift is not open any more — another device may have closed it.",
                  "ထိုအလှည့်သည် ဖွင့်မထားတော့ပါ — အခြားစက်တစ်ခုက ပိတ်လိုက်ခြင်း ဖြစ်နိုင်သည်။"};
    return UiGuard::word(error);
}

QCoro::Task<> DayClosePage::openShift()
{
    if (m_busy)
        co_return;
    const double openingFloat = F::asDouble(m_float->text());
    // A negative float ends here, before the page is marked busy or anything is written.
    if (openingFloat < 0)
        co_return;
    MoneyRound::kyat(openingFloat);  // an amount past whole kyat fails here, before anything is written
    // Whatever a load started before this open read, it is older than the open.
    m_loads.invalidate();
    // The early returns and the amount check stand above this line. From here on it is
    // writeShift() that frees the page, so a return placed in between would leave it busy.
    setBusy(true);
    // The id is made on this device, so the shift has one even when the write is only queued.
    const QString shiftId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString note = Zawgyi::normalise(m_note->text().trimmed());
    std::function<QCoro::Task<WriteResult>()> write = [shiftId, openingFloat, note] {
        return OfflineWrites::openShift(shiftId, openingFloat, note);
    };
    QCoro::Task<> writing = writeShift(std::move(write), m_float,
                                       Tx{"Drawer opened. It will reach the server when you are back online.",
                                          "ငွေတိုက် ဖွင့်ပြီးပါပြီ။ အင်တာနက်ပြန်ရသည်နှင့် server သို့ ရောက်ပါမည်။"},
                                       Tx{"Drawer opened.", "ငွေတိုက် ဖွင့်ပြီးပါပြီ။"});
    co_await std::move(writing);
}

QCoro::Task<> DayClosePage::closeShift()
{
    if (m_busy || !m_current)
        co_return;
    QPointer<DayClosePage> self(this);
    const double counted = F::asDouble(m_counted->text());
    MoneyRound::kyat(counted);  // an amount past whole kyat fails here, before anything is asked
    // The figures of the last load: a sale made since is in the backend's figure, not in these.
    const ShiftSession shift = *m_current;
    const CashBreakdown breakdown = m_breakdown;
    const qint64 expected = expectedCash();
    ConfirmDialog::Question question;
    question.title = Tx{"Close the drawer?", "ငွေတိုက် ပိတ်မလား?"};
    question.message = Tx{"Counted %1, expected %2. Once closed, the shift cannot be reopened.",
                          "ရေတွက်ရရှိ %1၊ ရှိသင့် %2။ ပိတ်ပြီးပါက ဤအလှည့်ကို ပြန်ဖွင့်၍ မရတော့ပါ။"}
                           .arg(F::mmk(counted), F::mmk(expected));
    question.confirm = Tx{"Close", "ပိတ်မည်"};
    question.destructive = false;
    QCoro::Task<bool> asking = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(asking);
    // m_busy is tested a second time because another action may have started while the dialog was
    // open, and self because the page may have been closed.
    if (!self || !yes || m_busy)
        co_return;
    // Done only after a yes: a cancelled question leaves a running load alone, and its result can
    // still land.
    m_loads.invalidate();
    setBusy(true);
    const QString note = Zawgyi::normalise(m_note->text().trimmed());
    std::function<QCoro::Task<WriteResult>()> write = [shift, counted, expected, breakdown, note] {
        // The breakdown goes along with the expected cash worked out from it, both from the same
        // load.
        return OfflineWrites::closeShift(shift.id, counted, double(expected), breakdown.toJson(), note);
    };
    QCoro::Task<> writing = writeShift(
        std::move(write), m_counted,
        Tx{"Drawer closed. The final figure is confirmed by the server when you are back online.",
           "ငွေတိုက် ပိတ်ပြီးပါပြီ။ နောက်ဆုံးကိန်းဂဏန်းကို အင်တာနက်ပြန်ရသည်နှင့် server က အတည်ပြုပါမည်။"},
        Tx{"Drawer closed.", "ငွေတိုက် ပိတ်ပြီးပါပြီ။"});
    co_await std::move(writing);
}

QCoro::Task<> DayClosePage::writeShift(std::function<QCoro::Task<WriteResult>()> write, QLineEdit* amount, Tx queuedText,
                                       Tx doneText)
{
    // The amount field belongs to the page, so like the members it may be touched only while self
    // still holds.
    QPointer<DayClosePage> self(this);
    try {
        QCoro::Task<WriteResult> writing = write();
        const WriteResult result = co_await std::move(writing);
        if (self) {
            // The fields are emptied only after the write has succeeded; after a failure the typed
            // amount and note stay for another try. Emptying the counted field also hides the
            // banner, through textChanged.
            amount->clear();
            m_note->clear();
            announce(result.queued ? queuedText : doneText);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A failure is reported but does not end the method. The reload below still runs, because
        // an error such as SHIFT_NOT_OPEN means that the page shows an outdated drawer.
        if (self)
            TransientBar::show(this, readableShiftError(failure), TransientBar::Kind::Failure);
    }
    if (!self)
        co_return;
    // The page stays busy until the reload has landed: freed before it, the page would show the
    // drawer as it was before the write and offer to open or close it again.
    try {
        QCoro::Task<> reload = load();
        co_await std::move(reload);
    } catch (...) {
        // load() reports a failed read itself and returns normally, so this catches only what is
        // thrown outside that read.
        const std::exception_ptr failure = std::current_exception();
        if (self)
            UiGuard::showFailure(this, QString(), failure);
    }
    if (!self)
        co_return;
    setBusy(false);
    // The change may have arrived after the reload above had read its data, so one more load
    // follows. The flag is cleared first, so that each put-off request is served once.
    if (m_reloadWhenFree) {
        m_reloadWhenFree = false;
        UiGuard::launch(this, kDayCloseLoadError.text(), [this] { return load(); });
    }
    // Emitted whether the write succeeded or failed; a load started just above may still be
    // running.
    emit actionFinished();
}
