/*
 * Shows a bottom sheet for choosing one value out of many, with a search box that filters the
 * list. Each change of the search text goes through applyFilter(), which narrows the model and
 * switches between the list and the empty state. A click or Enter ends in pickRow(), whose picked
 * signal, like cleared, makes openSheet() close the overlay with a small map. The functions after
 * the class turn that map into their own answers: a value, a callback, a SearchableChoice or an
 * optional text. An invalid result in place of the map means the sheet was dismissed.
 */
#include "widgets/searchable_choice_sheet.h"

#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "l10n/retranslatable.h"
#include "widgets/app_fields.h"
#include "widgets/choice_entry_delegate.h"
#include "widgets/choice_sheet_model.h"
#include "widgets/line_icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const QString kSeparator = QStringLiteral(" \u2022 ");
// Key in the map the overlay closes with; its value is "picked" or "cleared", and only "picked"
// comes with a "value" entry. The readers below depend on these exact words.
const char* const kKind = "kind";
} // namespace

void SearchableChoiceSheet::relabel()
{
    // Read before the model relabels, because the loop below finds the entry again by its value
    // and not by its row.
    const QVariant chosen = m_model->valueAt(m_list->currentIndex().row());
    m_model->relabel();
    // The entry under the keyboard stays the one it was.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // An invalid value is never looked for, and of several equal values the first row wins.
        if (chosen.isValid() && m_model->valueAt(row) == chosen) {
            m_list->setCurrentIndex(m_model->index(row));
            break;
        }
    }
}

// Looks through all sheets under w's window and climbs from each to the ModalOverlay around it. A
// sheet whose overlay is closing is passed over, so a caller does not get one that is about to go;
// a sheet without an overlay counts as open.
SearchableChoiceSheet* SearchableChoiceSheet::openIn(QWidget* w)
{
    if (!w)
        return nullptr;
    for (SearchableChoiceSheet* sheet : w->window()->findChildren<SearchableChoiceSheet*>()) {
        const QWidget* up = sheet->parentWidget();
        while (up && !qobject_cast<const ModalOverlay*>(up))
            up = up->parentWidget();
        const auto* overlay = qobject_cast<const ModalOverlay*>(up);
        if (!overlay || !overlay->isClosing())
            return sheet;
    }
    return nullptr;
}

// Only the first separator divides: the later pieces are joined again, so "A • b • c" gives "A"
// and "b • c". The spaces belong to the separator, so "A•b" stays whole as the title.
QPair<QString, QString> SearchableChoiceSheet::splitLabel(const QString& label)
{
    const QStringList pieces = label.split(kSeparator);
    if (pieces.size() < 2)
        return {label, QString()};
    const QString rest = pieces.mid(1).join(kSeparator);
    return {pieces.first(), rest.trimmed().isEmpty() ? QString() : rest};
}

// m_list is made as a child of m_stack, so m_stack has to stay declared before m_list in the
// class. The three empty-state labels start without a parent and get one when they are added to
// the empty page's layout.
SearchableChoiceSheet::SearchableChoiceSheet(const QVariant& current, const QVariantList& options, const LabelOf& labelOf,
                                             const Tx& title, bool allowClear, const Tx& clearLabel, QWidget* parent)
    : QFrame(parent), m_model(new ChoiceSheetModel(current, options, labelOf, this)), m_title(title),
      m_clearLabel(clearLabel), m_titleLabel(new QLabel(this)), m_search(new QLineEdit(this)),
      m_stack(new QStackedWidget(this)), m_list(new QListView(m_stack)),
      m_emptyIcon(new QLabel), m_emptyTitle(new QLabel), m_emptySubtitle(new QLabel)
{
    setObjectName(QStringLiteral("searchableChoiceSheet"));
    // paintEvent() leaves the area outside the rounded top corners unpainted; with this attribute
    // what lies behind shows there.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    // The drag handle takes the top 24 px; then the content's own 4 px.
    layout->setContentsMargins(18, 24 + 4, 18, 16);
    layout->setSpacing(0);

    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(21);
    titleFont.setWeight(QFont::Black);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(accentColor().name(QColor::HexArgb)));
    layout->addWidget(m_titleLabel);
    layout->addSpacing(14);

    appInput(m_search, Tx{"Search", "ရှာရန်"}, {.hint = Tx(), .prefixIcon = AppInputDecoration::Icon{LineIcons::Icon::Search}, .suffixIcon = {}});
    // The arrow, page and Enter keys reach the list through this filter, since the list itself
    // takes no focus.
    m_search->installEventFilter(this);
    layout->addWidget(m_search);

    if (allowClear) {
        layout->addSpacing(10);
        m_clear = new QPushButton(this);
        m_clear->setObjectName(QStringLiteral("clearEntry"));
        m_clear->setIcon(QIcon(LineIcons::pixmap(LineIcons::Icon::ClearAll, 20, accentColor())));
        m_clear->setIconSize(QSize(20, 20));
        m_clear->setCursor(Qt::PointingHandCursor);
        m_clear->setAutoDefault(false);
        m_clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                                              "padding: 12px 14px; text-align: left; font-weight: 600; }"
                                              "QPushButton:focus { border: 1px solid %3; }")
                                   .arg(chipBg().name(QColor::HexArgb), primaryText().name(QColor::HexArgb),
                                        accentColor().name(QColor::HexArgb)));
        connect(m_clear, &QPushButton::clicked, this, &SearchableChoiceSheet::cleared);
        layout->addWidget(m_clear);
    }
    layout->addSpacing(10);

    m_list->setModel(m_model);
    m_list->setItemDelegate(new ChoiceEntryDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFocusPolicy(Qt::NoFocus); // the search box keeps the keyboard
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; }"));
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { pickRow(index.row()); });
    m_stack->addWidget(m_list);

    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(24, 48, 24, 48);
    emptyLayout->setSpacing(0);
    // With the stretch of 2 at the end, a third of the spare height goes above the message and two
    // thirds below.
    emptyLayout->addStretch(1);
    m_emptyIcon->setFixedSize(84, 84);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    {
        // The empty-state mark: a ringed, tinted circle holding a struck-out search icon.
        QPixmap mark(QSize(84, 84) * 2);
        // The pixmap has 168 px a side, but with this ratio the painter still works in 84 units,
        // which keeps the mark sharp on dense screens.
        mark.setDevicePixelRatio(2);
        mark.fill(Qt::transparent);
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(ColorMath::withAlpha(accentColor(), 0.1));
        p.setPen(QPen(ColorMath::withAlpha(accentColor(), 0.35), 1.2));
        // The pen is 1.2 wide and half of it falls outside the ellipse, so an inset of 0.6 on each
        // side (84 - 1.2 = 82.8) keeps the ring from being cut off.
        p.drawEllipse(QRectF(0.6, 0.6, 82.8, 82.8));
        LineIcons::paint(p, LineIcons::Icon::SearchOff, QRectF(23, 23, 38, 38), accentColor());
        // Painting has to end before the pixmap is handed to the label.
        p.end();
        m_emptyIcon->setPixmap(mark);
    }
    emptyLayout->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    emptyLayout->addSpacing(18);
    QFont emptyTitleFont = m_emptyTitle->font();
    emptyTitleFont.setPixelSize(17);
    emptyTitleFont.setWeight(QFont::ExtraBold);
    m_emptyTitle->setFont(emptyTitleFont);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(primaryText().name(QColor::HexArgb)));
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addSpacing(6);
    QFont emptySubFont = m_emptySubtitle->font();
    emptySubFont.setPixelSize(13);
    m_emptySubtitle->setFont(emptySubFont);
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(secondaryText().name(QColor::HexArgb)));
    emptyLayout->addWidget(m_emptySubtitle);
    emptyLayout->addStretch(2);
    // Added second, so this is page 1 and the list page 0; applyFilter() and showsEmptyState()
    // count on that order.
    m_stack->addWidget(empty);
    layout->addWidget(m_stack, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Focus given to the sheet lands in the search box, where typing and the list keys work at
    // once.
    setFocusProxy(m_search);
    // Run once by hand, as no text has changed yet: it picks the page to show and highlights an
    // entry.
    applyFilter();
    Retranslatable::bind(this, [this] { retranslate(); });
}

// The title, the clear entry and the empty-state labels get their text only here, from Tx values,
// so a text added to the sheet belongs here too if it is to follow the language. m_clear is null
// when the sheet was made without a clear entry.
void SearchableChoiceSheet::retranslate()
{
    m_titleLabel->setText(m_title.text());
    if (m_clear)
        m_clear->setText(QStringLiteral("   ") + m_clearLabel.text());
    m_emptyTitle->setText(Tx{"No results", "ရလဒ် မတွေ့ပါ"});
    m_emptySubtitle->setText(Tx{"Try a different search", "အခြား စကားလုံးဖြင့် ရှာကြည့်ပါ"});
}

QAbstractItemModel* SearchableChoiceSheet::model() const { return m_model; }

// Filters the model first, since the page shown and the highlighted row both depend on what is
// left. When nothing matches, the list's highlight is not set and Enter has no row to pick.
void SearchableChoiceSheet::applyFilter()
{
    m_model->setQuery(m_search->text());
    const int count = m_model->rowCount();
    m_stack->setCurrentIndex(count == 0 ? 1 : 0);
    if (count > 0) {
        const int current = m_model->currentRow();
        // The current value is highlighted if it is among the matches, else the first match, so
        // Enter after typing picks something that is shown.
        m_list->setCurrentIndex(m_model->index(current >= 0 ? current : 0, 0));
        // Comes after setting the current entry, which can itself scroll the list.
        m_list->scrollToTop();
    }
}

bool SearchableChoiceSheet::showsEmptyState() const { return m_stack->currentIndex() == 1; }

QStringList SearchableChoiceSheet::shownLabels() const
{
    QStringList labels;
    for (int i = 0; i < m_model->rowCount(); ++i)
        labels << m_model->labelAt(i);
    return labels;
}

// The check of the range matters for Enter on an empty result: the list then has no current index,
// its row is -1, and nothing is picked. The sheet does not close itself; openSheet() does that on
// the signal.
void SearchableChoiceSheet::pickRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    emit picked(m_model->valueAt(row));
}

// Moves the highlight for keys typed in the search box. Keys it does not use, Esc among them, go
// on to the box as usual.
bool SearchableChoiceSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int count = m_model->rowCount();
        const int row = m_list->currentIndex().row();
        // Counts 70 px to a row, and at least one row. With a viewport of 350 px a page is 5 rows:
        // from row 3 of 7 entries, PageDown gives min(6, 8) = 6 and PageUp gives max(0, -2) = 0.
        const int page = qMax(1, m_list->viewport()->height() / 70);
        // -2 means that no moving key was pressed. -1 would not do, because Down in an empty list
        // gives min(-1, 0) = -1, and that key still has to be taken.
        int next = -2;
        switch (key->key()) {
        case Qt::Key_Down: next = qMin(count - 1, row + 1); break;
        case Qt::Key_Up: next = qMax(0, row - 1); break;
        case Qt::Key_PageDown: next = qMin(count - 1, row + page); break;
        case Qt::Key_PageUp: next = qMax(0, row - page); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pickRow(row);
            return true;
        default: break;
        }
        if (next != -2) {
            if (count > 0) {
                m_list->setCurrentIndex(m_model->index(next, 0));
                m_list->scrollTo(m_list->currentIndex());
            }
            // Taken even when the list is empty, so the key does not act in the search box.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SearchableChoiceSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Page-coloured sheet with rounded top corners (radius 28), square at the bottom edge.
    QPainterPath path;
    const QRectF r = rect();
    // The shape runs 28 px past the bottom, so its lower curves lie outside the clip: a sheet 500
    // px high gets a path down to 528, whose curves start at 500, and the bottom edge comes out
    // square.
    path.addRoundedRect(r.adjusted(0, 0, 0, 28), 28, 28);
    painter.setClipRect(r);
    painter.fillPath(path, pageBg());
    // The drag handle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorMath::withAlpha(secondaryText(), 0.4));
    // 32 px wide, centred by starting 16 px left of the middle; it covers y 11 to 15, within the
    // top margin the constructor leaves free.
    painter.drawRoundedRect(QRectF(r.center().x() - 16, 11, 32, 4), 2, 2);
}

namespace {

// Shared by the functions below. The builder holds the arguments by reference, so it must run
// before this function returns. Callers check the returned overlay for null.
ModalOverlay* openSheet(QWidget* context, const QVariant& current, const QVariantList& options,
                        const SearchableChoiceSheet::LabelOf& labelOf, const Tx& title, bool allowClear, const Tx& clearLabel)
{
    ModalOverlay::Options settings;
    settings.presentation = ModalOverlay::Presentation::BottomSheet;
    settings.barrierDismissible = true;
    settings.escapeDismisses = true;
    settings.durationMs = 250;
    settings.curve = QEasingCurve::OutCubic;
    settings.barrierLabel = QStringLiteral("sheet");
    settings.sheetHeightFraction = 0.72;
    return ModalOverlay::open(context, settings, [&](ModalOverlay& overlay) -> QWidget* {
        auto* sheet = new SearchableChoiceSheet(current, options, labelOf, title, allowClear, clearLabel);
        // The overlay is the context of both connections, so they end with it and the reference
        // they hold is not used after it.
        QObject::connect(sheet, &SearchableChoiceSheet::picked, &overlay, [&overlay](const QVariant& value) {
            overlay.close(QVariantMap{{QString::fromLatin1(kKind), QStringLiteral("picked")}, {QStringLiteral("value"), value}});
        });
        QObject::connect(sheet, &SearchableChoiceSheet::cleared, &overlay, [&overlay] {
            overlay.close(QVariantMap{{QString::fromLatin1(kKind), QStringLiteral("cleared")}});
        });
        return sheet;
    });
}

// Turns the overlay's result into a plain value. The kind is read before the value, as a cleared
// result has none: with "A" as current, a dismissal gives "A", the clear entry an invalid
// QVariant, and picking "B" gives "B".
QVariant outcome(const QVariant& result, const QVariant& current)
{
    if (!result.isValid())
        return current; // dismissed
    const QVariantMap map = result.toMap();
    if (map.value(QString::fromLatin1(kKind)).toString() == QLatin1String("cleared"))
        return QVariant();
    return map.value(QStringLiteral("value"));
}

} // namespace

ModalOverlay* openSearchableChoiceSheet(QWidget* context, const QVariant& current, const QVariantList& options,
                                        const SearchableChoiceSheet::LabelOf& labelOf, const Tx& title, bool allowClear,
                                        const Tx& clearLabel, std::function<void(const QVariant&)> onClosed)
{
    ModalOverlay* overlay = openSheet(context, current, options, labelOf, title, allowClear, clearLabel);
    // Without an overlay the callback is never called, and the caller learns of it from the null
    // return. The lambda keeps its own copy of current, since the caller's reference may be gone
    // when the sheet closes.
    if (overlay && onClosed)
        QObject::connect(overlay, &ModalOverlay::finished, overlay,
                         [current, onClosed = std::move(onClosed)](const QVariant& result) { onClosed(outcome(result, current)); });
    return overlay;
}

// Parameters come by value because the coroutine goes on after the call, when the caller's
// temporaries no longer exist.
QCoro::Task<QVariant> showSearchableChoiceSheet(QWidget* context, QVariant current, QVariantList options,
                                                SearchableChoiceSheet::LabelOf labelOf, Tx title, bool allowClear, Tx clearLabel)
{
    QPointer<ModalOverlay> overlay = openSheet(context, current, options, labelOf, title, allowClear, clearLabel);
    // A sheet that could not open answers like a dismissed one: the choice stays as it was.
    if (!overlay)
        co_return current;
    const QVariant result = co_await ModalOverlay::untilClosed(overlay);
    co_return outcome(result, current);
}

// Opens the same sheet but keeps the kind that outcome() drops, so a dismissal and the clear entry
// stay apart even when current is invalid.
QCoro::Task<SearchableChoice> chooseInSearchableSheet(QWidget* context, QVariant current, QVariantList options,
                                                      SearchableChoiceSheet::LabelOf labelOf, Tx title, bool allowClear,
                                                      Tx clearLabel)
{
    QPointer<ModalOverlay> overlay = openSheet(context, current, options, labelOf, title, allowClear, clearLabel);
    // A default SearchableChoice has the kind dismissed, which also serves for a sheet that did
    // not open.
    if (!overlay)
        co_return SearchableChoice{};
    const QVariant result = co_await ModalOverlay::untilClosed(overlay);
    SearchableChoice choice;
    // No map means no pick and no clearing, so the default kind stands.
    if (!result.isValid())
        co_return choice;
    const QVariantMap map = result.toMap();
    if (map.value(QString::fromLatin1(kKind)).toString() == QLatin1String("cleared")) {
        choice.kind = SearchableChoice::Kind::cleared;
        co_return choice;
    }
    choice.kind = SearchableChoice::Kind::picked;
    choice.value = map.value(QStringLiteral("value"));
    co_return choice;
}

namespace {

QVariantList searchableSheetTexts(const QStringList& texts)
{
    QVariantList values;
    for (const QString& t : texts)
        values << t;
    return values;
}

// No text becomes an invalid QVariant, while an empty string stays a valid one, so "nothing
// chosen" and "the empty text chosen" remain different on the way in and back.
QVariant searchableSheetText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

QString searchableSheetLabel(const QVariant& v)
{
    return v.toString();
}

} // namespace

// Wraps the QVariant sheet for texts: the options become variants, and the label of each is the
// text itself. The clear entry is always offered here.
QCoro::Task<std::optional<QString>> showTextChoiceSheet(QWidget* context, std::optional<QString> current, QStringList options,
                                                        Tx title, Tx clearLabel)
{
    QCoro::Task<QVariant> showing = showSearchableChoiceSheet(context, searchableSheetText(current), searchableSheetTexts(options),
                                                              searchableSheetLabel, title, true, clearLabel);
    const QVariant chosen = co_await std::move(showing);
    // An invalid answer is either the clear entry or a dismissal while current was none; both give
    // no text.
    co_return chosen.isValid() ? std::optional<QString>(chosen.toString()) : std::nullopt;
}

// The text counterpart of chooseInSearchableSheet(): the kind passes through unchanged, and a
// picked text is in value as a QVariant holding a QString.
QCoro::Task<SearchableChoice> chooseTextInSearchableSheet(QWidget* context, std::optional<QString> current, QStringList options,
                                                          Tx title, Tx clearLabel)
{
    QCoro::Task<SearchableChoice> choosing = chooseInSearchableSheet(context, searchableSheetText(current), searchableSheetTexts(options),
                                                                     searchableSheetLabel, title, true, clearLabel);
    const SearchableChoice choice = co_await std::move(choosing);
    co_return choice;
}
