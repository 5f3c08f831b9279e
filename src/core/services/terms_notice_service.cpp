/*
 * Compares the terms revision stored on this device with the current one; with nothing stored the
 * two differ, so the notice is due.
 */
#include "core/services/terms_notice_service.h"

#include "platform/preferences.h"

namespace {
const QString kKey = QStringLiteral("terms_revision_seen");
}

QCoro::Task<bool> TermsNoticeService::isNoticeDue()
{
    co_return Preferences::store().value(kKey).toString() != kCurrentRevision;
}

QCoro::Task<> TermsNoticeService::markAccepted()
{
    Preferences::store().setValue(kKey, kCurrentRevision);
    Preferences::store().sync();
    co_return;
}
