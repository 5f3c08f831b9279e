#pragma once

#include <QCoroTask>
#include <QString>

// Whether the member has seen the current revision of the terms.
class TermsNoticeService {
public:
    static inline const QString kCurrentRevision = QStringLiteral("2026-09-25");
    static QCoro::Task<bool> isNoticeDue();
    static QCoro::Task<> markAccepted();
};
