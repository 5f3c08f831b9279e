#pragma once

#include "data/created_write.h"
#include "data/deleted_write.h"
#include "data/write_result.h"
#include "ground/observable.h"
#include "ground/row.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What a rebuild of the category tables from the items made.
struct CategoryRebuild {
    int categories = 0;
    int subcategories = 0;
};

// The one way screens read and write the shop's categories. A service object holds nothing:
// make one where it is needed. Its writes go through the offline writes, so they work without
// a network and reach the backend later. Every successful write raises the shared change
// counter, on which list screens reload their category filters.
//
// Categories are joined to items by name: a name is a category when an active categories row or
// an item that is not deleted carries it. Names are compared in their text form (trimmed) in the
// lists, and in their key form (trimmed, lower case) in counts, merges and ensureCategory.
//
// Every list is read whole: the items by id and the category tables by their order ending on
// id, page by page, so that none is skipped or read twice past the backend's row cap.
//
// The union loaders read two sources at once. With strict off (filters), a source that cannot
// be read counts as empty; with strict on (the category pages) the failure reaches the caller.
class CategoryService {
public:
    // A count map: key form of a name to the number of items that are not deleted.
    using Counts = QHash<QString, int>;

    // Rises by one after every successful write through any CategoryService.
    static Observable<int>& changed();

    // ---- loaders ----
    // The category names, sorted by code units (exact names: letter case kept apart).
    QCoro::Task<QStringList> loadCategories(bool preferLocal = false, bool strict = false) const;
    // The sub-category names of a category ("ALL" or empty: of every category), sorted.
    QCoro::Task<QStringList> loadSubcategories(QJsonValue category, bool preferLocal = false, bool strict = false) const;
    // Category rows {id, name} by key form, sorted by key form; a name only items carry has id null.
    QCoro::Task<Rows> loadCategoryRows(bool strict = false) const;
    // The category's active sub-category rows by sort_order then name (empty for a null id,
    // without a read). A failure reaches the caller.
    QCoro::Task<Rows> loadSubcategoryRows(QJsonValue categoryId) const;
    // The saved rows, then the names only items of that category carry (id null).
    QCoro::Task<Rows> loadSubcategoryRowsForDisplay(QJsonValue categoryId, QJsonValue categoryName,
                                                    bool strict = false) const;

    // ---- counts (failures reach the caller) ----
    QCoro::Task<Counts> countItemsByCategory() const;
    QCoro::Task<Counts> countItemsBySubcategory(QJsonValue categoryName) const;
    static int countFor(const Counts& counts, const QJsonValue& name);

    // ---- writes ----
    // The identifier of the category named name, made when there is none. existingId, when
    // given, is answered at once with nothing read. Otherwise the name's text form (trimmed;
    // null counts as empty) must not be empty ("A category needs a name"); the active
    // categories are read whole through the query facade and the first whose name matches,
    // trimmed and in any letter case, is answered; else a category of the trimmed name is
    // created (queued when offline: its id is then a device-made one). Read and write failures
    // reach the caller unchanged.
    QCoro::Task<QString> ensureCategory(QJsonValue name, std::optional<QString> existingId = std::nullopt) const;
    // ensureCategory for many names at once (an import): the active categories are read once,
    // then each name that none of them matches (text form, any letter case; empty names and
    // repeats skipped) is created, in the order given. Nothing is announced here: the caller
    // raises the counter once when its whole work is done (announceChange), so that the screens
    // read their category lists once, not once per new category. Answers the number created.
    // A failed read reaches the caller; a failed creation is skipped and the next name follows.
    // stop, when given, is looked at between two names and ends the creations when set.
    QCoro::Task<int> ensureCategories(QStringList names, std::shared_ptr<const bool> stop = {}) const;
    // Raises the change counter, for a caller whose writes did not (ensureCategories).
    static void announceChange();

    // Creates a category under the name's text form.
    QCoro::Task<CreatedWrite> createCategory(QJsonValue name) const;
    QCoro::Task<WriteResult> renameCategory(QJsonValue id, QJsonValue newName, QJsonValue oldName) const;
    QCoro::Task<DeletedWrite> deleteCategory(QJsonValue id) const;
    QCoro::Task<CreatedWrite> createSubcategory(QJsonValue categoryId, QJsonValue name, int sortOrder) const;
    QCoro::Task<WriteResult> renameSubcategory(QJsonValue categoryName, QJsonValue id, QJsonValue newName,
                                               QJsonValue oldName) const;
    QCoro::Task<DeletedWrite> deleteSubcategory(QJsonValue id) const;
    QCoro::Task<WriteResult> reorderSubcategories(QList<QJsonValue> ids) const;
    // Online only (CategoryNeedsInternet otherwise): the backend rebuilds both tables from the
    // items; the rows reach the local copy with the next pull.
    QCoro::Task<CategoryRebuild> rebuildCategoryTablesFromItems() const;

    // The text form of a name: null gives the empty text, anything else its text, trimmed.
    static QString _str(const QJsonValue& value);
    // The key form: the text form in lower case.
    static QString _norm(const QJsonValue& value);
    // The text forms of the values: empty ones and exact repeats dropped, sorted by code units.
    static QStringList _cleanStrings(const QList<QJsonValue>& values);

    // Every item that is not deleted, with only the given columns, read by id in pages; with a
    // category filter only the items whose category is exactly that text.
    static QCoro::Task<Rows> _fetchAllItemRows(QString columns, std::optional<QString> categoryFilter = std::nullopt,
                                               bool preferLocal = false);
    // The text forms of column over those items, as _cleanStrings gives them, and their counts
    // by key form. A big shop has tens of thousands of items: the pass over them runs on the
    // app's work pool, never on the UI thread.
    static QCoro::Task<QStringList> _itemNames(QString column, std::optional<QString> categoryFilter = std::nullopt,
                                               bool preferLocal = false);
    static QCoro::Task<Counts> _itemCounts(QString column, std::optional<QString> categoryFilter = std::nullopt);
    // Passes over the items' rows made on the UI thread so far (tests watch it).
    static int _itemPassesOnUiThread();

private:
    static QCoro::Task<Rows> _activeCategories(QString columns, bool preferLocal, bool byName);
    static QCoro::Task<Rows> _activeSubcategories(QString columns, bool preferLocal);
    static void _announceChange();
    // The write's answer, once it ended and the change was announced (a failed write announces nothing).
    template <typename Answer>
    static QCoro::Task<Answer> _announced(QCoro::Task<Answer> write);
};
