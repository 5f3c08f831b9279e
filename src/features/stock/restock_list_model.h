#pragma once

#include "widgets/card_list_model.h"

#include <QVector>

// The restock list's entries for CardListView: cards, and the section headers between them (the
// set-aside section, and the supplier groups). A header is an entry of its own, not selectable,
// that RestockSectionDelegate draws as a heading with a count; the cards are CardListModel's.
class RestockListModel : public CardListModel {
    Q_OBJECT
public:
    enum class Section { none, unavailable, supplier, otherSupplier, noSupplier };
    enum Role { SectionRole = Qt::UserRole + 400, SectionCountRole };

    struct Entry {
        CardRow card;  // a header's title is card.title
        Section section = Section::none;
        int count = 0;
    };

    using CardListModel::CardListModel;

    void setEntries(const QVector<Entry>& entries);
    Section sectionAt(int row) const { return m_sections.value(row, Section::none); }

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVector<Section> m_sections;
    QVector<int> m_counts;
};
