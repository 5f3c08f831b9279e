#pragma once

#include "dev_http.h"

#include <QString>

class DevStore;

// Who is asking: the signed-in user and, when they are an active member, their shop.
struct DevCaller {
    QString userId;
    QString shopId;   // empty: no active membership (reads see nothing, writes are refused)
    QString role;     // "admin" or "staff"
};

// The REST resources /rest/v1/<table>: select lists with embeds, filters, logic trees, order,
// paging, counts, insert, upsert, update and delete, translated to SQL over the store. Every
// request sees and changes only the caller's shop.
class DevRest {
public:
    // randomTies: rows that tie on the requested order (all rows, without an order) come in a
    // random order, so paging that relies on a stable order of ties shows its faults.
    // copyStoredText: reads of plain columns (or "*") of stored tables answer with the rows'
    // stored JSON text (see DevDocSplice) instead of decoding and writing every row again; off,
    // every read goes the general way. The answers mean the same either way.
    DevRest(DevStore& store, int maxRows, bool randomTies = false, bool copyStoredText = true);
    DevHttpResponse handle(const DevHttpRequest& request, const QString& resource, const DevCaller& caller);

    // How many rows the reads answered from their stored text so far.
    qint64 copiedRows() const { return m_copiedRows; }

private:
    DevStore& m_store;
    int m_maxRows;
    bool m_randomTies = false;
    bool m_copyStoredText = true;
    qint64 m_copiedRows = 0;
};
