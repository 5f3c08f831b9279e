#pragma once

#include "core/ground/observable.h"
#include "data/created_write.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

// The one way screens read and write the shop's categories. A service object holds nothing:
// make one where it is needed. Its writes go through the offline writes, so they work without
// a network and reach the backend later. Every successful write raises the shared change
// counter, on which list screens reload their category filters.
class CategoryService {
public:
    // Rises by one after every successful write through any CategoryService.
    static Observable<int>& changed();

    // The identifier of the category named name, made when there is none. existingId, when
    // given, is answered at once with nothing read. Otherwise the name's text form (trimmed;
    // null counts as empty) must not be empty ("A category needs a name"); the active
    // categories are read through the query facade and the first whose name matches, trimmed
    // and in any letter case, is answered; else a category of the trimmed name is created
    // (queued when offline: its id is then a device-made one). Read and write failures reach
    // the caller unchanged.
    QCoro::Task<QString> ensureCategory(QJsonValue name, std::optional<QString> existingId = std::nullopt) const;

    // Creates a category under the name's text form.
    QCoro::Task<CreatedWrite> createCategory(QJsonValue name) const;

    // The text form of a name: null gives the empty text, anything else its text, trimmed.
    static QString _str(const QJsonValue& value);
    // The key form: the text form in lower case.
    static QString _norm(const QJsonValue& value);

private:
    static void _announceChange();
};
