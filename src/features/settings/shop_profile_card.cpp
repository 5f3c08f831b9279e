/*
 * Edits a shop's profile and the look of its receipts in one long form with a live preview. Typed
 * values live in the line edits, while colours, switches, chips and the busy flags live in
 * members. Handlers change a member and call refresh, which writes the members back to the
 * widgets, and then emit lookChanged if the receipt look is affected. load fills the form from the
 * service and lifts the loading state, and save gathers the form into one set of edits. Both, like
 * the colour and logo flows, are coroutines that check a guarded pointer after waiting, because
 * the card can be destroyed meanwhile.
 */
#include "features/settings/shop_profile_card.h"

#include "core/rules/fiscal_period.h"
#include "core/rules/receipt_color.h"
#include "core/services/custom_field_service.h"
#include "core/services/shop_profile_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme_settings.h"
#include "data/failure_words.h"
#include "features/settings/color_picker_dialog.h"
#include "features/settings/receipt_preview.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "l10n/retranslatable.h"
#include "shop/account/avatar_encoding.h"
#include "widgets/app_fields.h"
#include "widgets/app_fx.h"
#include "widgets/app_logo.h"
#include "widgets/business_type_icon.h"
#include "widgets/busy_button.h"
#include "widgets/choice_chip.h"
#include "widgets/flow_layout.h"
#include "widgets/item_photo_image.h"
#include "widgets/line_icons.h"
#include "widgets/progress_circle.h"
#include "widgets/section_title.h"
#include "widgets/switch_row.h"
#include "widgets/transient_bar.h"
#include "widgets/ui_guard.h"
#include "widgets/wrap_label.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Returned by reference so that setLogoPicker can replace it. The one picker is shared by every
// card in the process.
ShopProfileCard::LogoPicker& shopCardLogoPicker()
{
    static ShopProfileCard::LogoPicker picker;
    return picker;
}

// A cancelled dialog gives an empty string, which changeLogo takes as nothing picked.
QString shopCardSystemPicker(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, Tx{"Choose Logo", "လိုဂို ရွေးရန်"}, QString(),
                                        QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
}

// The logo circle: the stored picture, or the app's own logo; a badge while idle, a ring while
// a logo is uploading (clicks are ignored then).
class ShopLogoButton : public QAbstractButton {
public:
    // The 84 px square leaves 4 px around the 76 px circle for the outline and the badge. The
    // animation loops without end and makes one turn in 900 ms, each step storing the angle and
    // asking for a repaint.
    explicit ShopLogoButton(QWidget* parent) : QAbstractButton(parent), m_spin(new QVariantAnimation(this))
    {
        setFixedSize(84, 84);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("shopLogo"));
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(900);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_angle = v.toDouble();
            update();
        });
    }
    // A null image is allowed and brings back the app's own logo.
    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }
    bool hasImage() const { return !m_image.isNull(); }
    // refresh calls this each time, also when nothing has changed. Starting an animation that
    // already runs has no effect, so the ring does not jump back to its first angle.
    void setBusy(bool busy)
    {
        m_busy = busy;
        setEnabled(!busy);
        if (busy)
            m_spin->start();
        else
            m_spin->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(4, 4, 76, 76);
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        p.setClipPath(clip);
        if (!m_image.isNull()) {
            // Scales the picture to cover a square of twice the circle's size, for sharpness on
            // dense screens, and then draws only its middle. A 300 x 200 picture becomes 228 x
            // 152, and the 152 px source square starts at x = 38, y = 0, so the sides are cropped
            // and nothing is stretched.
            const QImage scaled = m_image.scaled(circle.size().toSize() * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(circle, scaled, QRectF(QPointF((scaled.width() - circle.width() * 2) / 2, (scaled.height() - circle.height() * 2) / 2),
                                               circle.size() * 2));
        } else {
            p.fillPath(clip, QColor(0x00, 0x1F, 0x3F));
            AppLogo::paint(p, circle);
        }
        if (m_busy)
            p.fillPath(clip, QColor(0, 0, 0, 110));
        // Clipping ends before the outline is drawn. The 2 px pen is centred on the circle's edge,
        // so its outer half would otherwise be cut off.
        p.restore();
        p.setPen(QPen(accentColor(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        if (m_busy) {
            p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            // Qt measures arcs in sixteenths of a degree, with positive angles running
            // counter-clockwise. Negating the growing angle turns the 100 degree arc clockwise; at
            // 90 degrees the start value is -1440.
            p.drawArc(circle.adjusted(24, 24, -24, -24), int(-m_angle * 16), 100 * 16);
            return;
        }
        // The badge ends at 58 + 24 = 82, inside the 84 px button, and overlaps the circle's lower
        // right edge.
        const QRectF badge(58, 58, 24, 24);
        p.setPen(QPen(cardBg(), 2));
        p.setBrush(accentColor());
        p.drawEllipse(badge);
        LineIcons::paint(p, LineIcons::Icon::Edit, badge.adjusted(5, 5, -5, -5), onAccent());
    }

private:
    QImage m_image;
    bool m_busy = false;
    double m_angle = 0;
    QVariantAnimation* m_spin;
};

// The texts of one line edit. The name has to be a key already present in m_inputs, because
// retranslate looks the edit up by it; an empty hint means no placeholder text is supplied.
struct ShopCardTexts {
    const char* name;
    Tx label;
    Tx hint;
};

}  // namespace

// Affects all cards, including those already open, from their next logo change. Setting an empty
// picker brings the system file dialog back.
void ShopProfileCard::setLogoPicker(LogoPicker picker) { shopCardLogoPicker() = std::move(picker); }

// Works from its arguments alone apart from the language, with today passed in by the caller. Days
// of 1 or less, so also 0, are described as the plain calendar month and never reach periodOf.
QString ShopProfileCard::monthCycleText(int day, const QDate& today)
{
    if (day <= 1)
        return Tx{"Day 1 - the plain calendar month (1st to month end)", "၁ ရက် - ပုံမှန် ပြက္ခဒိန်လ (၁ ရက်မှ လကုန်အထိ)"};
    const FiscalPeriod period = periodOf(today, day);
    return Tx{"This cycle: %1 ~ %2", "ယခု လပတ်: %1 ~ %2"}.arg(F::date(period.start.date()), F::date(period.lastDate()));
}

// Creates each widget once; later changes only restyle, retext or show and hide them. m_logo is
// held under a base type, but refresh and refreshLogo cast it back to ShopLogoButton, so it has to
// stay one.
ShopProfileCard::ShopProfileCard(QWidget* parent)
    : QWidget(parent), m_progress(new ProgressCircle(22, this)), m_body(new QWidget(this)), m_logo(new ShopLogoButton(m_body)),
      m_preview(new ReceiptPreview(m_body)), m_primaryTile(new QPushButton(m_body)), m_accentTile(new QPushButton(m_body)),
      m_monthCycle(new WrapLabel(m_body)), m_customRow(new QWidget(m_body)), m_save(new BusyButton(m_body))
{
    setObjectName(QStringLiteral("shopProfileCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    outer->addWidget(new SectionTitle(LineIcons::Icon::Storefront, Tx{"Shop / Receipt Info", "ဆိုင် / ဘောင်ချာ အချက်အလက်"},
                                      Tx{"Shown on every printed receipt instead of the default name",
                                         "ပုံနှိပ်သော ဘောင်ချာတိုင်းတွင် မူလအမည်အစား ပြသပါမည်"},
                                      this));
    outer->addWidget(m_progress, 0, Qt::AlignLeft);
    outer->addWidget(m_body);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // Creates a label without text. retranslate finds it by its key and reads the heading property
    // to choose between the bold and the small style.
    const auto label = [this](const QString& key, bool heading) {
        QLabel* l = new WrapLabel(m_body);
        l->setObjectName(key);
        l->setWordWrap(true);
        l->setProperty("heading", heading);
        m_labels.insert(key, l);
        return l;
    };
    // The key is how look, load, save and retranslate find the edit. They dereference the result
    // without a check, so renaming a key here means renaming it there too.
    const auto edit = [this](const QString& key) {
        auto* e = new QLineEdit(m_body);
        e->setObjectName(key);
        m_inputs.insert(key, e);
        return e;
    };
    // Appends the chips to the given list in index order and reports a tap by that index. A tap
    // selects nothing by itself: the handler changes a member and refresh marks the matching chip.
    // Each connection holds its own copy of onTap, because the parameter is gone once the row has
    // been built.
    const auto chipRow = [this](QList<ChoiceChip*>& into, int count, const std::function<void(int)>& onTap) {
        auto* box = new QWidget(m_body);
        auto* flow = new FlowLayout(box, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < count; ++i) {
            auto* chip = new ChoiceChip(box);
            flow->addWidget(chip);
            into << chip;
            connect(chip, &QPushButton::clicked, this, [onTap, i] { onTap(i); });
        }
        return box;
    };

    col->addWidget(m_logo, 0, Qt::AlignHCenter);
    connect(m_logo, &QAbstractButton::clicked, this,
            [this] { UiGuard::launch(this, Tx{"Logo error: ", "လိုဂို အမှား: "}, [this] { return changeLogo(); }); });
    QLabel* tapLogo = label(QStringLiteral("tapLogo"), false);
    tapLogo->setAlignment(Qt::AlignHCenter);
    col->addWidget(tapLogo);
    for (const char* key : {"shopName", "tagline", "phone", "address"})
        col->addWidget(edit(QString::fromLatin1(key)));
    m_inputs.value(QStringLiteral("phone"))->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    col->addWidget(label(QStringLiteral("themeHeading"), true));
    col->addWidget(label(QStringLiteral("themeLine"), false));
    col->addWidget(m_preview, 0, Qt::AlignHCenter);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (QPushButton* tile : {m_primaryTile, m_accentTile}) {
        tile->setCursor(Qt::PointingHandCursor);
        tile->setIconSize(QSize(28, 28));
        tile->setMinimumHeight(52);
        tiles->addWidget(tile, 1);
    }
    m_primaryTile->setObjectName(QStringLiteral("primaryColorTile"));
    m_accentTile->setObjectName(QStringLiteral("accentColorTile"));
    col->addLayout(tiles);
    connect(m_primaryTile, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, Tx{"Color error: ", "အရောင် အမှား: "}, [this] { return pickColor(true); }); });
    connect(m_accentTile, &QPushButton::clicked, this,
            [this] { UiGuard::launch(this, Tx{"Color error: ", "အရောင် အမှား: "}, [this] { return pickColor(false); }); });

    for (const char* key : {"footer", "taxId", "social"})
        col->addWidget(edit(QString::fromLatin1(key)));
    for (const char* key : {"tagline", "watermark", "border"}) {
        auto* row = new SwitchRow(m_body);
        // The prefix keeps the tagline switch apart from the tagline line edit, which uses the
        // bare key as its object name.
        row->setObjectName(QStringLiteral("switch_") + QString::fromLatin1(key));
        m_switches.insert(QString::fromLatin1(key), row);
        col->addWidget(row);
        // Listens to clicked, which a programmatic setChecked does not emit, so refresh can write
        // the state back without running this handler again. The last branch takes any other key
        // as the border, so a further switch needs a branch of its own.
        connect(row, &QAbstractButton::clicked, this, [this, key = QString::fromLatin1(key)](bool on) {
            if (key == u"tagline")
                m_showTagline = on;
            else if (key == u"watermark")
                m_showWatermark = on;
            else
                m_showBorder = on;
            refresh();
            emit lookChanged();
        });
    }
    col->addWidget(label(QStringLiteral("paperCaption"), true));
    col->addWidget(chipRow(m_paperChips, 2, [this](int i) {
        m_paperWidth = i == 0 ? 58 : 80;
        refresh();
        emit lookChanged();
    }));
    col->addWidget(label(QStringLiteral("sizeCaption"), true));
    col->addWidget(chipRow(m_sizeChips, 3, [this](int i) {
        // This order has to match the list in textSizeChip and the chip texts in retranslate,
        // since the three are tied together by index alone.
        static const char* sizes[3] = {"compact", "normal", "large"};
        m_fontScale = QString::fromLatin1(sizes[i]);
        refresh();
        emit lookChanged();
    }));
    QLineEdit* wholesale = edit(QStringLiteral("wholesale"));
    // Input hints guide an on-screen keyboard and do not validate what is typed, so save converts
    // the text to a number itself.
    wholesale->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(wholesale);
    QLineEdit* alert = edit(QStringLiteral("alertQty"));
    alert->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(alert);
    col->addWidget(label(QStringLiteral("alertHelp"), false));
    col->addWidget(label(QStringLiteral("monthHeading"), true));
    col->addWidget(label(QStringLiteral("monthLine"), false));
    // Stops at 28, the last day that every month has, so the chosen day exists in February too.
    // lookChanged is not emitted because the month day is not part of the receipt look.
    col->addWidget(chipRow(m_monthChips, 28, [this](int i) {
        m_monthDay = i + 1;
        refresh();
    }));
    m_monthCycle->setObjectName(QStringLiteral("monthCycle"));
    m_monthCycle->setWordWrap(true);
    col->addWidget(m_monthCycle);
    col->addWidget(label(QStringLiteral("currencyHeading"), true));
    col->addWidget(label(QStringLiteral("currencyLine"), false));
    col->addWidget(edit(QStringLiteral("currency")));
    col->addWidget(label(QStringLiteral("positionCaption"), true));
    col->addWidget(chipRow(m_positionChips, 2, [this](int i) {
        m_position = i == 0 ? QStringLiteral("prefix") : QStringLiteral("suffix");
        refresh();
        emit lookChanged();
    }));
    col->addWidget(label(QStringLiteral("businessCaption"), true));
    {
        auto* box = new QWidget(m_body);
        auto* flow = new FlowLayout(box, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        // The chips follow the order of businessTypes(). retranslate, refresh and businessChip
        // pair chip and type by position, so that list must give the same order on each call.
        for (BusinessType type : businessTypes()) {
            auto* chip = new ChoiceChip(box, BusinessTypeIcon::of(type));
            flow->addWidget(chip);
            m_businessChips << chip;
            connect(chip, &QPushButton::clicked, this, [this, type] {
                m_businessType = type;
                refresh();
            });
        }
        col->addWidget(box);
    }
    auto* customLayout = new QVBoxLayout(m_customRow);
    customLayout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* custom = edit(QStringLiteral("customLabel"));
    // Moves the edit out of m_body and into the row that refresh shows for the custom type only.
    // Hiding the row keeps the text, and save sends it whichever type is chosen.
    custom->setParent(m_customRow);
    customLayout->addWidget(custom);
    col->addWidget(m_customRow);
    m_save->setObjectName(QStringLiteral("saveShopInfo"));
    m_save->setMinimumHeight(44);
    col->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            UiGuard::launch(this, Tx{"Save error: ", "သိမ်းဆည်းမှု အမှား: "}, [this] { return save(); });
    });

    // The texts the preview shows redraw it as they are typed.
    for (const char* key : {"shopName", "tagline", "phone", "address", "footer", "taxId", "social", "currency"})
        connect(m_inputs.value(QString::fromLatin1(key)), &QLineEdit::textChanged, this, [this] {
            m_preview->setLook(look());
            emit lookChanged();
        });

    // This is how a new logo reaches the circle: changeLogo uploads the file but never sets the
    // picture itself.
    connect(&ShopProfileService::notifier(), &ObservableBase::changed, this, &ShopProfileCard::refreshLogo);
    // A theme change takes the same path as a language change, since retranslate also writes the
    // theme's colours into the label styles and finishes with refresh.
    connect(&appThemeNotifier(), &ObservableBase::changed, this, &ShopProfileCard::retranslate);
    // Bound after all the widgets exist, because retranslate dereferences labels, edits, switches
    // and chips by key or index.
    Retranslatable::bind(this, [this] { retranslate(); });
    refreshLogo();
    refresh();
}

// Sets texts and text colours again for the current language and theme, and can run any number of
// times. What the user has typed is left alone, since only labels and hints are passed on for the
// edits.
void ShopProfileCard::retranslate()
{
    const QList<ShopCardTexts> inputs{
        {"shopName", {"Shop Name", "ဆိုင်အမည်"}, {}},
        {"tagline", {"Tagline", "ဆောင်ပုဒ်"}, {}},
        {"phone", {"Phone (optional)", "ဖုန်း (မထည့်လည်းရ)"}, {}},
        {"address", {"Address (optional)", "လိပ်စာ (မထည့်လည်းရ)"}, {}},
        {"footer", {"Footer Message (optional)", "အောက်ခြေစာ (မထည့်လည်းရ)"}, {}},
        {"taxId", {"Tax / License No. (optional)", "အခွန် / လိုင်စင် အမှတ် (မထည့်လည်းရ)"}, {}},
        {"social", {"Social/Contact Line (optional)", "လူမှုကွန်ရက်/ဆက်သွယ်ရန် စာကြောင်း (မထည့်လည်းရ)"}, {}},
        {"wholesale", {"Default Wholesale Discount %", "မူလ လက်ကားလျှော့ဈေး %"}, {}},
        {"alertQty", {"Default Low-Stock Alert Qty", "မူလ ကုန်နည်းသတိပေး အရေအတွက်"}, {}},
        {"currency", {"Currency Symbol", "ငွေကြေးသင်္ကေတ"}, Tx::same("MMK")},
        {"customLabel", {"Your business type", "သင့်လုပ်ငန်းအမျိုးအစား"}, {"e.g. Hardware Store", "ဥပမာ - သံထည်ဆိုင်"}},
    };
    for (const ShopCardTexts& t : inputs) {
        AppInputDecoration::Options options;
        options.hint = t.hint;
        appInput(m_inputs.value(QString::fromLatin1(t.name)), t.label, options);
    }
    const QList<QPair<const char*, Tx>> labels{
        {"tapLogo", {"Tap logo to change", "ပြောင်းရန် လိုဂိုကို နှိပ်ပါ"}},
        {"themeHeading", {"Receipt Theme", "ဘောင်ချာ အရောင်ပုံစံ"}},
        {"themeLine", {"Choose the colors printed on your receipts", "ဘောင်ချာပေါ်တွင် ပုံနှိပ်မည့် အရောင်များကို ရွေးပါ"}},
        {"paperCaption", {"Paper Width", "စက္ကူ အကျယ်"}},
        {"sizeCaption", {"Receipt Text Size", "ဘောင်ချာ စာလုံးအရွယ်"}},
        {"alertHelp",
         {"Pre-fills the Alert Qty field when adding a new item - each item can still be edited individually",
          "ပစ္စည်းအသစ်ထည့်ချိန်တွင် သတိပေးအရေအတွက်ကို ကြိုဖြည့်ပေးပါမည် - ပစ္စည်းတစ်ခုချင်းစီကို ဆက်ပြင်နိုင်ပါသည်"}},
        {"monthHeading", {"Month Cycle (Closing Day)", "လပတ် (စာရင်းပိတ်ရက်)"}},
        {"monthLine",
         {"The day your shop closes its books. The Dashboard and every \"This Month\" button count from this day instead of the 1st",
          "သင့်ဆိုင် စာရင်းပိတ်သည့်ရက်။ Dashboard နှင့် \"ယခုလ\" ခလုတ်တိုင်းသည် ၁ ရက်အစား ဤရက်မှ စတင်ရေတွက်ပါမည်"}},
        {"currencyHeading", {"Currency", "ငွေကြေး"}},
        {"currencyLine", {"Controls how amounts are shown across the app and on receipts",
                          "app တစ်ခုလုံးနှင့် ဘောင်ချာများပေါ်တွင် ငွေပမာဏ ပြသပုံကို ထိန်းချုပ်ပါသည်"}},
        {"positionCaption", {"Symbol Position", "သင်္ကေတ နေရာ"}},
        {"businessCaption", {"Business Type", "လုပ်ငန်း အမျိုးအစား"}},
    };
    for (const auto& [key, text] : labels) {
        QLabel* l = m_labels.value(QString::fromLatin1(key));
        l->setText(text);
        const bool heading = l->property("heading").toBool();
        l->setStyleSheet(heading ? QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(primaryText().name())
                                 : QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(secondaryText().name(QColor::HexArgb)));
    }
    // Has to come after the loop, which has just given this label the common heading style; the
    // later style sheet replaces the earlier one.
    m_labels.value(QStringLiteral("themeHeading"))->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 15px; }").arg(accentColor().name()));
    m_switches.value(QStringLiteral("tagline"))->setTitle(Tx{"Show Tagline", "ဆောင်ပုဒ် ပြမည်"});
    m_switches.value(QStringLiteral("watermark"))->setTitle(Tx{"Show Logo Watermark", "လိုဂို ရေစာ ပြမည်"});
    m_switches.value(QStringLiteral("border"))->setTitle(Tx{"Show Border Frame", "ဘောင် ပြမည်"});
    m_paperChips[0]->setText(QStringLiteral("58mm"));
    m_paperChips[1]->setText(QStringLiteral("80mm"));
    m_sizeChips[0]->setText(Tx{"Compact", "ကျစ်လျစ်"});
    m_sizeChips[1]->setText(Tx{"Normal", "ပုံမှန်"});
    m_sizeChips[2]->setText(Tx{"Large", "ကြီး"});
    for (int i = 0; i < m_monthChips.size(); ++i)
        m_monthChips[i]->setText(QString::number(i + 1));
    m_positionChips[0]->setText(Tx{"Before amount", "ပမာဏ ရှေ့တွင်"});
    m_positionChips[1]->setText(Tx{"After amount", "ပမာဏ နောက်တွင်"});
    for (int i = 0; i < m_businessChips.size(); ++i)
        m_businessChips[i]->setText(businessTypeLabel(businessTypes()[i]));
    m_preview->update();
    // The colour tiles, the cycle line and the save button get their translated texts in refresh,
    // so a language change has to end there.
    refresh();
}

// An unknown size gives index -1, for which QList::value returns null. refresh relies on this and
// then leaves all three chips unselected.
ChoiceChip* ShopProfileCard::textSizeChip(const QString& size) const
{
    const QStringList sizes{QStringLiteral("compact"), QStringLiteral("normal"), QStringLiteral("large")};
    return m_sizeChips.value(sizes.indexOf(size));
}

// Any text other than "prefix" gives the suffix chip, whereas refresh compares with both words and
// may select neither.
ChoiceChip* ShopProfileCard::positionChip(const QString& position) const
{
    return position == u"prefix" ? m_positionChips.value(0) : m_positionChips.value(1);
}

ChoiceChip* ShopProfileCard::businessChip(BusinessType type) const { return m_businessChips.value(businessTypes().indexOf(type)); }

SwitchRow* ShopProfileCard::switchRow(const QString& name) const { return m_switches.value(name); }

// The wish is stored as well as applied, so a call made during loading takes effect when load
// finishes and refresh combines the two conditions again.
void ShopProfileCard::setInlinePreviewShown(bool shown)
{
    m_previewShown = shown;
    m_preview->setVisible(shown && !m_loading);
}

// Expects the digits without a leading #, which refresh adds for display. The preview inside the
// card is redrawn before listeners are told.
void ShopProfileCard::setPrimaryHex(const QString& hex)
{
    m_primary = hex;
    refresh();
    emit lookChanged();
}

void ShopProfileCard::setAccentHex(const QString& hex)
{
    m_accent = hex;
    refresh();
    emit lookChanged();
}

// Describes the form as it stands now, unsaved changes included, with the texts exactly as typed.
// The preview and anyone answering lookChanged therefore see an edit before it is saved.
ReceiptLook ShopProfileCard::look() const
{
    ReceiptLook l;
    l.shopName = m_inputs.value(QStringLiteral("shopName"))->text();
    l.tagline = m_inputs.value(QStringLiteral("tagline"))->text();
    l.phone = m_inputs.value(QStringLiteral("phone"))->text();
    l.address = m_inputs.value(QStringLiteral("address"))->text();
    l.taxId = m_inputs.value(QStringLiteral("taxId"))->text();
    l.footer = m_inputs.value(QStringLiteral("footer"))->text();
    l.socialLine = m_inputs.value(QStringLiteral("social"))->text();
    l.primaryHex = m_primary;
    l.accentHex = m_accent;
    l.showWatermark = m_showWatermark;
    l.showBorder = m_showBorder;
    l.showTagline = m_showTagline;
    l.paperWidth = m_paperWidth;
    l.fontScale = m_fontScale;
    l.currencySymbol = m_inputs.value(QStringLiteral("currency"))->text();
    l.currencyPosition = m_position;
    return l;
}

// Brings the widgets in line with the members and is cheap to reason about because it reads state
// without changing any. It never writes to the line edits, so typing is not lost, and it does not
// emit lookChanged; a caller that altered the look does that itself.
void ShopProfileCard::refresh()
{
    m_progress->setVisible(m_loading);
    m_body->setVisible(!m_loading);
    m_preview->setVisible(m_previewShown && !m_loading);
    const auto tile = [](QPushButton* button, const QString& hex, const Tx& label) {
        // 56 device pixels at a ratio of 2 make a 28 px drawing area, the icon size set on the
        // tiles. The coordinates below are in those 28 px, so the circle runs from 1 to 27.
        QPixmap swatch(56, 56);
        swatch.setDevicePixelRatio(2.0);
        swatch.fill(Qt::transparent);
        QPainter p(&swatch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(chipBorder(), 1));
        p.setBrush(QColor::fromRgba(ReceiptColor::argbOf(hex)));
        p.drawEllipse(QRectF(1, 1, 26, 26));
        // Painting has to end before the pixmap is copied into the icon.
        p.end();
        button->setIcon(QIcon(swatch));
        button->setText(QStringLiteral("%1\n#%2").arg(label.text(), hex));
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 12px; padding: 6px 10px; font-weight: 600; }")
                                  .arg(chipBg().name(QColor::HexArgb), primaryText().name(), chipBorder().name(QColor::HexArgb)));
    };
    tile(m_primaryTile, m_primary, Tx{"Primary Color", "အဓိက အရောင်"});
    tile(m_accentTile, m_accent, Tx{"Accent Color", "ဖြည့်စွက် အရောင်"});
    m_switches.value(QStringLiteral("tagline"))->setChecked(m_showTagline);
    m_switches.value(QStringLiteral("watermark"))->setChecked(m_showWatermark);
    m_switches.value(QStringLiteral("border"))->setChecked(m_showBorder);
    // A stored width other than 58 or 80 leaves both chips unselected, and save sends that width
    // back unchanged until a chip is tapped.
    m_paperChips[0]->setSelected(m_paperWidth == 58);
    m_paperChips[1]->setSelected(m_paperWidth == 80);
    for (ChoiceChip* chip : m_sizeChips)
        chip->setSelected(false);
    if (ChoiceChip* chip = textSizeChip(m_fontScale))
        chip->setSelected(true);
    // Chip i stands for day i + 1, so day 15 selects the chip at index 14. A day outside 1 to 28
    // selects none.
    for (int i = 0; i < m_monthChips.size(); ++i)
        m_monthChips[i]->setSelected(i + 1 == m_monthDay);
    m_monthCycle->setText(monthCycleText(m_monthDay, QDate::currentDate()));
    m_monthCycle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(accentColor().name()));
    m_positionChips[0]->setSelected(m_position == u"prefix");
    m_positionChips[1]->setSelected(m_position == u"suffix");
    for (int i = 0; i < m_businessChips.size(); ++i)
        m_businessChips[i]->setSelected(businessTypes()[i] == m_businessType);
    m_customRow->setVisible(m_businessType == BusinessType::custom);
    m_save->setEnabled(!m_saving);
    m_save->setBusy(m_saving);
    m_save->setLiteralText(m_saving ? Tx{"Saving...", "သိမ်းနေသည်..."} : Tx{"Save Shop Info", "ဆိုင်အချက်အလက် သိမ်းမည်"});
    static_cast<ShopLogoButton*>(m_logo)->setBusy(m_uploadingLogo);
    // Comes last and covers changes made through members; typing reaches the preview through the
    // textChanged connections instead.
    m_preview->setLook(look());
}

// With no stored logo the circle is reset at once. Otherwise the present picture stays until the
// new one has arrived.
void ShopProfileCard::refreshLogo()
{
    auto* logo = static_cast<ShopLogoButton*>(m_logo);
    const std::optional<QString> url = ShopProfileService::publicLogoUrl(ShopProfileService::notifier().value().logoPath);
    if (!url) {
        logo->setImage(QImage());
        return;
    }
    const QString wanted = *url;
    const QPointer<ShopProfileCard> self(this);
    ItemPhotoImage::load(ItemPhotoImage::Source{ItemPhotoImage::Source::Kind::url, wanted, 200}, this, [self, wanted](const QImage& image) {
        if (!self)
            return;
        // A picture that cannot be fetched (no network) leaves the app's own logo in the circle.
        if (ShopProfileService::publicLogoUrl(ShopProfileService::notifier().value().logoPath) == wanted && !image.isNull())
            static_cast<ShopLogoButton*>(self->m_logo)->setImage(image);
    });
}

// Replaces what is in the form with the stored profile, so unsaved typing is lost. An exception
// from the service passes to the caller before any field has been touched.
QCoro::Task<> ShopProfileCard::load()
{
    const QPointer<ShopProfileCard> self(this);
    const ShopProfile p = co_await ShopProfileService::load();
    if (!self)
        co_return;
    // setText emits textChanged when the text differs, so the preview and lookChanged fire several
    // times here while the members still hold old values. The refresh and the signal at the end
    // deliver the complete look.
    const auto fill = [this](const char* key, const QString& text) { m_inputs.value(QString::fromLatin1(key))->setText(text); };
    fill("shopName", p.shopName);
    fill("tagline", p.tagline);
    fill("phone", p.phone.value_or(QString()));
    fill("address", p.address.value_or(QString()));
    // save reads this text back through F::asDouble, so the two conversions have to agree on the
    // number format.
    fill("wholesale", F::editableNum(p.defaultWholesalePercent));
    fill("alertQty", QString::number(p.defaultAlertQty));
    fill("footer", p.receiptFooterMessage.value_or(QString()));
    fill("taxId", p.taxId.value_or(QString()));
    fill("social", p.socialLine.value_or(QString()));
    fill("customLabel", p.businessTypeCustomLabel.value_or(QString()));
    fill("currency", p.currencySymbol);
    // A stored colour that is not six hex digits shows, and is edited, as the default colour.
    m_primary = ReceiptColor::orDefault(p.receiptPrimaryColor.trimmed(), ReceiptColor::kDefaultPrimary);
    m_accent = ReceiptColor::orDefault(p.receiptAccentColor.trimmed(), ReceiptColor::kDefaultAccent);
    m_showWatermark = p.receiptShowWatermark;
    m_showBorder = p.receiptShowBorder;
    m_showTagline = p.receiptShowTagline;
    m_paperWidth = p.receiptPaperWidth;
    m_fontScale = p.receiptFontScale;
    m_businessType = p.businessType;
    m_position = p.currencyPosition;
    m_monthDay = p.monthStartDay;
    // Must be cleared before refresh, which reads it to swap the progress ring for the form.
    m_loading = false;
    refresh();
    emit lookChanged();
}

// One flow serves both tiles, with the flag choosing the start colour, the title, the default and
// the setter. Nothing is written until a colour comes back, so cancelling leaves the form as it
// was.
QCoro::Task<> ShopProfileCard::pickColor(bool primary)
{
    const QPointer<ShopProfileCard> self(this);
    const QString start = primary ? m_primary : m_accent;
    const QString title = primary ? Tx{"Primary Color", "အဓိက အရောင်"}.text() : Tx{"Accent Color", "ဖြည့်စွက် အရောင်"}.text();
    const QString fallback = primary ? ReceiptColor::kDefaultPrimary : ReceiptColor::kDefaultAccent;
    const std::optional<QString> picked = co_await ColorPickerDialog::pick(this, start, title, fallback);
    if (!self || !picked)
        co_return;
    if (primary)
        setPrimaryHex(*picked);
    else
        setAccentHex(*picked);
}

// Picks a file, encodes it and uploads it straight away, independently of the save button. A
// failure while reading, encoding or uploading ends in the one catch block and appears as a
// message.
QCoro::Task<> ShopProfileCard::changeLogo()
{
    const QPointer<ShopProfileCard> self(this);
    if (m_uploadingLogo)
        co_return;
    const Tx errorPrefix{"Logo error: ", "လိုဂို အမှား: "};
    try {
        const QString file = shopCardLogoPicker() ? shopCardLogoPicker()(this) : shopCardSystemPicker(this);
        // The system dialog runs its own event loop, in which the card can be destroyed, so self
        // is checked before any member is used.
        if (!self || file.isEmpty())
            co_return;  // nothing picked: no message
        // Set only after a file has been chosen, so the cancelled path above has nothing to reset.
        // refresh then disables the logo button and starts its ring.
        m_uploadingLogo = true;
        refresh();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw ArgumentError(QStringLiteral("The picture could not be read: ") + in.errorString());
        const AvatarEncoding logo = AvatarEncoding::encode(QFileInfo(file).fileName(), in.readAll());
        // The extension comes from the encoded result and not from the chosen file, so the name
        // matches the bytes being sent: a result marked png is sent as logo.png.
        const QString logoName = QStringLiteral("logo.") + logo.extension;
        co_await ShopProfileService::uploadLogo(logoName, logo.bytes);
        if (self)
            TransientBar::show(this, Tx{"Logo updated", "လိုဂို ပြောင်းပြီးပါပြီ"}, TransientBar::Kind::Success, 3000);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self)
            TransientBar::show(this, errorPrefix.text() + FailureWords::text(error), TransientBar::Kind::Failure, 3000);
    }
    if (!self)
        co_return;
    // Placed after the catch block so that success and failure both free the button again.
    m_uploadingLogo = false;
    refresh();
}

// Sends the form's values whether or not they were changed. Problems are reported in a message
// here and are not passed on to the caller.
QCoro::Task<> ShopProfileCard::save()
{
    const QPointer<ShopProfileCard> self(this);
    if (m_saving)
        co_return;
    // Set before the first wait, so a second call made while this one is pending returns at once.
    // refresh also disables the button and changes its text.
    m_saving = true;
    refresh();
    try {
        const auto text = [this](const char* key) { return m_inputs.value(QString::fromLatin1(key))->text(); };
        ShopProfileService::Edits e;
        e.shopName = text("shopName");
        e.tagline = text("tagline");
        e.phone = text("phone");
        e.address = text("address");
        e.businessType = m_businessType;
        e.businessTypeCustomLabel = text("customLabel");
        e.receiptPrimaryColor = m_primary;
        e.receiptAccentColor = m_accent;
        e.defaultWholesalePercent = F::asDouble(text("wholesale"));
        const double alert = F::asDouble(text("alertQty"));
        // The field accepts a typed fraction although the quantity is whole: 4.4 is saved as 4 and
        // 2.5 as 3.
        e.defaultAlertQty = int(std::round(alert));  // halves away from zero
        e.receiptFooterMessage = text("footer");
        e.taxId = text("taxId");
        e.socialLine = text("social");
        e.receiptShowWatermark = m_showWatermark;
        e.receiptShowBorder = m_showBorder;
        e.receiptShowTagline = m_showTagline;
        e.receiptPaperWidth = m_paperWidth;
        e.receiptFontScale = m_fontScale;
        e.currencySymbol = text("currency");
        e.currencyPosition = m_position;
        e.monthStartDay = m_monthDay;
        const ShopProfileService::SaveOutcome outcome = co_await ShopProfileService::save(e);
        co_await CustomFieldService::load(m_businessType);
        if (!self)
            co_return;
        // Takes the day the service now holds, which can differ from the chosen one when the
        // outcome says it was dropped. The chips and the cycle line then show what is really in
        // force.
        m_monthDay = ShopProfileService::notifier().value().monthStartDay;
        refresh();
        if (outcome.monthStartDayDropped) {
            // Saved, but not all of it: no success check for a partial save.
            TransientBar::show(this,
                               Tx{"Shop info saved, except the month start day (the backend needs an update)",
                                  "ဆိုင်အချက်အလက်ကို သိမ်းပြီးပါပြီ၊ လစဉ်စတင်ရက်မှလွဲ၍ (backend ကို အပ်ဒိတ်လုပ်ရန် လိုအပ်ပါသည်)"},
                               TransientBar::Kind::Info, 5000);
        } else {
            const QString saved = Tx{"Shop info saved", "ဆိုင်အချက်အလက် သိမ်းပြီးပါပြီ"};
            // Waiting for the check to finish keeps m_saving set, so the button stays busy until
            // then.
            co_await showSuccessCheck(this, saved);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self)
            TransientBar::show(this, Tx{"Save error: ", "သိမ်းဆည်းမှု အမှား: "}.text() + FailureWords::text(error),
                               TransientBar::Kind::Failure, 4000);
    }
    if (!self)
        co_return;
    // Reached after success, a partial save and a failure alike, provided the card still exists,
    // so the button cannot stay stuck in its busy state.
    m_saving = false;
    refresh();
}
