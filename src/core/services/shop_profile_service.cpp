/*
 * Loads, edits and publishes the shop's profile, with one notifier as the shared copy that the
 * other methods read. A load must have put a shop id there before save or uploadLogo, which throw
 * StateError without one. Both write to the backend first and touch the notifier only once the
 * server has returned a changed row, so a failed write leaves the published profile as it was.
 * Loading and saving also hand the currency to F, which has to be kept in step with the notifier.
 */
#include "core/services/shop_profile_service.h"

#include "core/rules/business_type_config.h"
#include "core/services/error_reporting.h"
#include "core/services/member_session.h"
#include "data/db.h"
#include "ground/f.h"
#include "ground/failures.h"
#include "platform/backend/backend_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace {

ShopProfileService::ShopListener& _shopListener()
{
    static ShopProfileService::ShopListener listener;
    return listener;
}

QString _loadedShopId()
{
    // An absent id and an empty one both count as not loaded, so the row filter built from the
    // result always names a shop.
    const auto& id = ShopProfileService::notifier().value().shopId;
    if (!id || id->isEmpty())
        throw StateError(ShopProfileService::kNotLoadedMessage);
    return *id;
}

QJsonValue _textOrNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

std::optional<QString> _trimmedOrNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QString _trimmedOr(const QString& text, const QString& fallback)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? fallback : t;
}

// PGRST204 is PostgREST's code for a column missing from its schema cache, 42703 is PostgreSQL's
// for an undefined column. Either one makes save try again without the month start day.
bool _unknownColumn(const BackendRefusal& e) { return e.code() == u"PGRST204" || e.code() == u"42703"; }

// Writes the changes to the shop's row and insists that the row came back: an update that
// matched no row (a policy hid it) changed nothing and is not a save.
QCoro::Task<> _updateRow(QString shopId, QJsonObject changes)
{
    // PostgREST filter syntax: the id abc becomes shop_id=eq.abc, which limits the update to that
    // shop's row.
    const BackendClient::Params filter{{QStringLiteral("shop_id"), QStringLiteral("eq.") + shopId}};
    const QJsonValue answer = co_await MemberSession::client().restUpdate(QStringLiteral("shop_profile"), changes, filter);
    if (Db::rowsOf(answer, QStringLiteral("shop_profile")).isEmpty())
        throw StateError(QStringLiteral("The shop profile was not saved: the server changed no row"));
}

void _applyCurrency(const ShopProfile& p) { F::setCurrency(p.currencySymbol, p.currencyPosition); }

}  // namespace

Observable<ShopProfile>& ShopProfileService::notifier()
{
    static Observable<ShopProfile> value{ShopProfile{}};
    return value;
}

void ShopProfileService::setShopListener(ShopListener listener) { _shopListener() = std::move(listener); }

QCoro::Task<ShopProfile> ShopProfileService::load()
{
    try {
        // Offline the row comes from the local copy, which a sign-out empties: no row there
        // tells nothing of the member's shop, only that the copy has not been pulled yet.
        const bool fromCopy = Db::readsLocally(QStringLiteral("shop_profile"), false);
        DbQuery query = Db::from(QStringLiteral("shop_profile")).select(QStringLiteral("*"));
        const std::optional<Row> row = co_await query.maybeSingle();
        // A missing row gives a default profile, which still replaces whatever the notifier held.
        const ShopProfile profile = row ? ShopProfile::fromRow(*row) : ShopProfile{};
        notifier().set(profile);
        _applyCurrency(profile);
        // Leaves before the listener and the error reports are given an empty id. When the read
        // did not come from the local copy, a missing row does go on, and the empty id then says
        // that there is no shop.
        if (!row && fromCopy)
            co_return profile;
        const QString shopId = profile.shopId.value_or(QString());
        if (_shopListener())
            _shopListener()(shopId);
        ErrorReporting::setShop(shopId);
        co_return profile;
    } catch (...) {
        // A failed load is reported and not thrown; the caller gets the notifier's present value,
        // which may be an earlier profile.
        ErrorReporting::report(QStringLiteral("shopProfile.load"), std::current_exception());
    }
    co_return notifier().value();
}

QCoro::Task<ShopProfileService::SaveOutcome> ShopProfileService::save(Edits e)
{
    // Taken once, before the first await, so both update attempts below address the same shop even
    // if the notifier changes meanwhile.
    const QString shopId = _loadedShopId();
    const ShopProfile current = notifier().value();

    // Holds the fields that always have a value. Those that can be emptied stay in local
    // optionals, go out as JSON null when blank, and are assigned to the new profile one by one at
    // the end.
    ShopProfile::Changes saved;
    saved.shopName = _trimmedOr(e.shopName, QStringLiteral("My Shop"));
    saved.tagline = e.tagline.trimmed();
    const std::optional<QString> phone = _trimmedOrNull(e.phone);
    const std::optional<QString> address = _trimmedOrNull(e.address);
    saved.businessType = e.businessType;
    // Stays null for every type but custom, so switching to another type clears the stored label.
    // Within custom, a blank entry keeps the current label.
    std::optional<QString> customLabel;
    if (e.businessType == BusinessType::custom) {
        customLabel = _trimmedOrNull(e.businessTypeCustomLabel);
        if (!customLabel)
            customLabel = current.businessTypeCustomLabel;
    }
    saved.receiptPrimaryColor = _trimmedOr(e.receiptPrimaryColor, current.receiptPrimaryColor);
    saved.receiptAccentColor = _trimmedOr(e.receiptAccentColor, current.receiptAccentColor);
    saved.defaultWholesalePercent = e.defaultWholesalePercent;
    const std::optional<QString> footer = _trimmedOrNull(e.receiptFooterMessage);
    const std::optional<QString> taxId = _trimmedOrNull(e.taxId);
    const std::optional<QString> social = _trimmedOrNull(e.socialLine);
    saved.receiptShowWatermark = e.receiptShowWatermark;
    saved.receiptShowBorder = e.receiptShowBorder;
    saved.receiptShowTagline = e.receiptShowTagline;
    saved.receiptPaperWidth = e.receiptPaperWidth;
    saved.receiptFontScale = _trimmedOr(e.receiptFontScale, current.receiptFontScale);
    // Zero is a valid quantity; only a negative one falls back to the current value.
    saved.defaultAlertQty = e.defaultAlertQty >= 0 ? e.defaultAlertQty : current.defaultAlertQty;
    saved.currencySymbol = _trimmedOr(e.currencySymbol, current.currencySymbol);
    saved.currencyPosition =
        e.currencyPosition == u"prefix" || e.currencyPosition == u"suffix" ? e.currencyPosition : current.currencyPosition;
    // Each month has the days 1 to 28, so the period's first day exists in February too: 31
    // becomes 28, and 0 becomes 1.
    saved.monthStartDay = std::clamp(e.monthStartDay, 1, 28);

    // Each optional dereferenced here was assigned above. A column added to this list needs its
    // value set in saved first, since dereferencing an empty optional is undefined behaviour.
    QJsonObject changes{
        {QStringLiteral("shop_name"), *saved.shopName},
        {QStringLiteral("tagline"), *saved.tagline},
        {QStringLiteral("phone"), _textOrNull(phone)},
        {QStringLiteral("address"), _textOrNull(address)},
        {QStringLiteral("business_type"), kBusinessTypes().value(e.businessType).dbKey},
        {QStringLiteral("business_type_custom_label"), _textOrNull(customLabel)},
        {QStringLiteral("receipt_primary_color"), *saved.receiptPrimaryColor},
        {QStringLiteral("receipt_accent_color"), *saved.receiptAccentColor},
        {QStringLiteral("default_wholesale_percent"), *saved.defaultWholesalePercent},
        {QStringLiteral("receipt_footer_message"), _textOrNull(footer)},
        {QStringLiteral("tax_id"), _textOrNull(taxId)},
        {QStringLiteral("social_line"), _textOrNull(social)},
        {QStringLiteral("receipt_show_watermark"), *saved.receiptShowWatermark},
        {QStringLiteral("receipt_show_border"), *saved.receiptShowBorder},
        {QStringLiteral("receipt_show_tagline"), *saved.receiptShowTagline},
        {QStringLiteral("receipt_paper_width"), *saved.receiptPaperWidth},
        {QStringLiteral("receipt_font_scale"), *saved.receiptFontScale},
        {QStringLiteral("default_alert_qty"), *saved.defaultAlertQty},
        {QStringLiteral("currency_symbol"), *saved.currencySymbol},
        {QStringLiteral("currency_position"), *saved.currencyPosition},
        {QStringLiteral("month_start_day"), *saved.monthStartDay},
    };

    // A flag, because the second attempt has to be awaited and co_await cannot stand in a catch
    // block.
    bool monthSaved = true;
    try {
        co_await _updateRow(shopId, changes);
    } catch (const BackendRefusal& refusal) {
        // Other refusals, and the StateError for an unchanged row, leave save here with the
        // notifier untouched.
        if (!_unknownColumn(refusal))
            throw;
        monthSaved = false;
    }
    if (!monthSaved) {
        // Only this column is dropped. If the server lacks another one as well, the second update
        // throws and nothing is published.
        changes.remove(QStringLiteral("month_start_day"));
        co_await _updateRow(shopId, changes);
        // Emptied so that copyWith keeps the month start day the notifier already has, as the new
        // one was not stored.
        saved.monthStartDay.reset();
    }

    // Laid over the profile current now; the fields saved as null become null here too.
    ShopProfile next = notifier().value().copyWith(saved);
    next.phone = phone;
    next.address = address;
    next.businessTypeCustomLabel = customLabel;
    next.receiptFooterMessage = footer;
    next.taxId = taxId;
    next.socialLine = social;
    notifier().set(next);
    _applyCurrency(next);
    // Carries true when the profile was saved without its month start day.
    co_return SaveOutcome{!monthSaved};
}

QCoro::Task<> ShopProfileService::uploadLogo(QString fileName, QByteArray bytes)
{
    const QString shopId = _loadedShopId();
    // Empty bytes end the call quietly, with no upload and no exception.
    if (bytes.isEmpty())
        co_return;
    // The type is taken from the name's ending, ignoring case: Logo.PNG is stored as png, while
    // photo.jpeg takes the jpg defaults.
    const QString lower = fileName.toLower();
    QString ext = QStringLiteral("jpg");
    QString contentType = QStringLiteral("image/jpeg");
    if (lower.endsWith(QStringLiteral(".png"))) {
        ext = QStringLiteral("png");
        contentType = QStringLiteral("image/png");
    } else if (lower.endsWith(QStringLiteral(".webp"))) {
        ext = QStringLiteral("webp");
        contentType = QStringLiteral("image/webp");
    }
    // Copied before the notifier is given the new path, since the old file is removed by this name
    // at the end.
    const std::optional<QString> oldPath = notifier().value().logoPath;
    // The milliseconds give a new logo its own path, such as shop/abc/logo_1700000000000.png, so
    // the old file stays in place until the row names the new one.
    const QString path = QStringLiteral("shop/%1/logo_%2.%3").arg(shopId).arg(QDateTime::currentMSecsSinceEpoch()).arg(ext);

    // Stored before the row is changed, so the row does not name a file that has yet to be
    // uploaded.
    co_await MemberSession::client().upload(kBucket, path, bytes, contentType, true, 3600);
    const QJsonObject logoChange{{QStringLiteral("logo_path"), path}};
    // Kept so that the clean-up can be awaited outside the handler. The caller gets this first
    // failure; one in the clean-up is only reported.
    std::exception_ptr pointFailure;
    try {
        co_await _updateRow(shopId, logoChange);
    } catch (...) {
        pointFailure = std::current_exception();
    }
    if (pointFailure) {
        // The row still names the old file: the one just stored would be reachable from nowhere.
        try {
            const QStringList newFiles{path};
            co_await MemberSession::client().remove(kBucket, newFiles);
        } catch (...) {
            ErrorReporting::report(QStringLiteral("shopProfile.uploadLogo.removeNew"), std::current_exception());
        }
        std::rethrow_exception(pointFailure);
    }

    ShopProfile::Changes logo;
    logo.logoPath = path;
    // Built on the notifier's value as it is now, so profile changes published during the awaits
    // are kept.
    notifier().set(notifier().value().copyWith(logo));

    // The old file goes last, when row and notifier both name the new one. A failure here leaves a
    // stray file but does not undo the upload.
    if (oldPath && !oldPath->isEmpty() && *oldPath != path) {
        try {
            const QStringList oldFiles{*oldPath};
            co_await MemberSession::client().remove(kBucket, oldFiles);
        } catch (...) {
            ErrorReporting::report(QStringLiteral("shopProfile.uploadLogo.removeOld"), std::current_exception());
        }
    }
}

std::optional<QString> ShopProfileService::publicLogoUrl(const std::optional<QString>& path)
{
    if (!path || path->trimmed().isEmpty())
        return std::nullopt;
    // Asks for the shared client directly because MemberSession::client() would throw; without a
    // client there is simply no logo address.
    BackendClient* client = BackendClient::shared();
    if (!client)
        return std::nullopt;
    return client->publicUrl(kBucket, *path);
}

FiscalPeriod ShopProfileService::currentMonthPeriod(int back)
{
    // Before a load this uses the default profile's start day.
    return periodOf(QDateTime::currentDateTime(), notifier().value().monthStartDay, back);
}
