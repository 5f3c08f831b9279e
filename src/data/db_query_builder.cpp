/*
 * Begins a recorded read with its table and columns; nothing is sent here.
 */
#include "data/db_query_builder.h"

DbQuery DbQueryBuilder::select(const QString& columns) const
{
    QuerySpec spec;
    spec.table = m_table;
    spec.select = columns;
    return DbQuery(std::move(spec), m_preferLocal);
}
