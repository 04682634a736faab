// Opening a record set: reading its source into the snapshot, checking its
// fields, and the view a link restricts it to.

#include "recordset_p.h"

#include "engine.h"

#include <algorithm>
#include <limits>

using namespace recordset_detail;

// ---------------------------------------------------------------- opening and closing

void RecordSet::resetData()
{
    m_snapshot = Snapshot();
    m_view.clear();
    m_view.shrink_to_fit();
    m_groups.clear();
    m_nullGroup.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_pendingPos = -1;
    m_work.clear();
    m_assigned.clear();
    m_calc.clear();
    m_calcError = nullptr;
    m_viewValid = false;
    m_byKey = false;
    m_complete = true;
    m_nullRead = false;
    m_heldIds.clear();
    m_ungrouped.clear();
    m_keySql[0].clear();
    m_keySql[1].clear();
}

void RecordSet::openSource()
{
    QByteArray sql;
    if (!m_table.isEmpty())
        sql = "SELECT * FROM " + m_conn.quoteIdentifier(m_table.toUtf8());
    else if (!m_sql.isEmpty())
        sql = m_sql.toUtf8();
    else
        raise(QStringLiteral("Keine Tabelle und keine Abfrage angegeben"));

    StatementHandle st = m_conn.prepare(sql, Database::Reuse::Once);
    if (!st->isReadOnly())
        throw EngineError(QStringLiteral("Die Abfrage darf nur lesen; sie wird nicht ausgeführt"));

    const int n = st->columnCount();
    struct Column { QByteArray name, decl, table, origin; FieldKind kind; };
    std::vector<Column> cols(static_cast<size_t>(n));
    QByteArray writeTable;
    bool oneTable = true;
    for (int i = 0; i < n; ++i) {
        Column &c = cols[size_t(i)];
        c.name = st->columnName(i);
        c.decl = st->columnDeclaredType(i);
        c.table = st->columnTable(i);
        c.origin = st->columnOrigin(i);
        bool autoInc = false;
        if (!c.table.isEmpty()) {
            autoInc = m_conn.columnInfo(c.table, c.origin).autoIncrement;
            if (writeTable.isEmpty())
                writeTable = c.table;
            else if (writeTable != c.table)
                oneTable = false;
        }
        c.kind = kindFromDeclaredType(c.decl, autoInc);
    }
    auto columnByName = [&](const QString &name) {
        for (int i = 0; i < n; ++i)
            if (QString::fromUtf8(cols[size_t(i)].name).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };

    // Fields and the snapshot columns they read.
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<int> statementColumns;
    std::vector<std::pair<int, FieldKind>> lateChecks; // columns typed by their first value
    int calcCount = 0;
    if (m_declared.empty()) {
        for (int i = 0; i < n; ++i) {
            FieldKind kind = cols[size_t(i)].kind;
            fields.emplace_back(new Field(this, QString::fromUtf8(cols[size_t(i)].name), kind, i, QString()));
            fields.back()->m_column = int(statementColumns.size());
            statementColumns.push_back(i);
        }
    } else {
        for (const Declared &d : m_declared) {
            if (d.optional && columnByName(d.name) < 0)
                continue;
            fields.emplace_back(new Field(this, d.name, d.kind, int(fields.size()), d.displayFormat));
            Field *f = fields.back().get();
            if (d.kind == FieldKind::CalcFloat) {
                f->m_column = calcCount++;
                continue;
            }
            const int c = columnByName(d.name);
            if (c < 0)
                raise(QStringLiteral("Das Feld '%1' wurde nicht gefunden").arg(d.name));
            if (!compatible(d.kind, cols[size_t(c)].kind))
                raise(QStringLiteral("Unterschiedliche Typen für Feld '%1'; erwartet: %2, gefunden: %3")
                          .arg(d.name, fieldKindName(d.kind), fieldKindName(cols[size_t(c)].kind)));
            if (cols[size_t(c)].kind == FieldKind::Unknown)
                lateChecks.emplace_back(int(statementColumns.size()), d.kind);
            f->m_column = int(statementColumns.size());
            statementColumns.push_back(c);
        }
    }

    // A detail of an open master over a table keyed by id reads only the
    // rows its master asks for, through the index on its link field. Text
    // columns only: their values compare in the engine as the link compares
    // them, byte for byte, so a read by value misses no row of that value.
    bool byKey = false;
    if (m_link && !m_table.isEmpty() && oneTable && !writeTable.isEmpty() && lateChecks.empty() && m_link->masterActive()) {
        bool hasId = false, textKey = false;
        for (const auto &f : fields) {
            if (f->isCalculated())
                continue;
            const Column &c = cols[size_t(statementColumns[size_t(f->m_column)])];
            if (c.origin.compare("id", Qt::CaseInsensitive) == 0 && (c.kind == FieldKind::AutoInc || c.kind == FieldKind::Integer))
                hasId = true;
            if (f->FieldName().compare(m_link->detailField(), Qt::CaseInsensitive) == 0 && c.kind == FieldKind::Text
                && !c.origin.isEmpty())
                textKey = true;
        }
        byKey = hasId && textKey;
    }

    Snapshot snapshot(int(statementColumns.size()));
    if (!m_table.isEmpty() && !byKey)
        snapshot.reserve(rowEstimate());
    bool firstRow = true;
    while (!byKey && st->step()) {
        if (firstRow) {
            firstRow = false;
            for (const auto &[column, kind] : lateChecks) {
                const FieldKind found = kindFromStorageClass(st->columnType(statementColumns[size_t(column)]));
                if (!compatible(kind, found)) {
                    const Field *f = nullptr;
                    for (const auto &x : fields)
                        if (!x->isCalculated() && x->m_column == column)
                            f = x.get();
                    raise(QStringLiteral("Unterschiedliche Typen für Feld '%1'; erwartet: %2, gefunden: %3")
                              .arg(f->FieldName(), fieldKindName(kind), fieldKindName(found)));
                }
            }
        }
        snapshot.appendFromStatement(*st, statementColumns);
    }

    // Where rows are written: the one table every column comes from, keyed by its id.
    m_fields = std::move(fields);
    m_calcCount = calcCount;
    m_snapshot = std::move(snapshot);
    m_columnNames.clear();
    m_originNames.clear();
    m_idColumn = -1;
    for (size_t i = 0; i < statementColumns.size(); ++i) {
        const Column &c = cols[size_t(statementColumns[i])];
        m_columnNames.push_back(c.name);
        m_originNames.push_back(c.origin.isEmpty() ? c.name : c.origin);
        if (c.origin.compare("id", Qt::CaseInsensitive) == 0 && (c.kind == FieldKind::AutoInc || c.kind == FieldKind::Integer))
            m_idColumn = int(i);
    }
    m_writeTable = (oneTable && m_idColumn >= 0) ? writeTable : QByteArray();
    m_byKey = byKey;
    m_complete = !byKey;
    m_nullRead = false;
    m_heldIds.clear();
    m_ungrouped.clear();
    m_keySql[0].clear();
    m_keySql[1].clear();

    m_sortColumn = -1;
    if (m_link) {
        if (Field *f = FindField(m_link->detailField()); f && !f->isCalculated())
            m_sortColumn = f->m_column;
    }
    m_positionColumn = -1;
    if (!m_positionField.isEmpty()) {
        if (Field *f = FindField(m_positionField); f && !f->isCalculated())
            m_positionColumn = f->m_column;
    }
    buildGroups();
}

size_t RecordSet::rowEstimate() const
{
    // Sizes the row table once; a table without an estimate grows as it reads.
    const qint64 n = m_conn.rowCountEstimate(m_table);
    // Ids far apart in a small table should not reserve much: a cap.
    return n > 0 ? size_t(std::min<qint64>(n, qint64(1) << 24)) : 0;
}

void RecordSet::setActive(bool active)
{
    if (active == Active())
        return;
    if (!active) {
        // Details settle before their master goes (a detail that cannot store
        // its row keeps the master open); the set's own pending row is discarded.
        const std::vector<DataSource *> sources = m_sources;
        callEach(sources, [](DataSource *s) { s->masterClosing(); });
        m_state = DataSetState::Inactive;
        resetData();
        m_fields.clear();
        notify(Notification::StateChanged);
        return;
    }
    try {
        openSource();
        m_criterion = m_link ? m_link->wanted() : Criterion();
        rebuildView();
    } catch (...) {
        resetData();
        m_fields.clear();
        throw;
    }
    m_state = DataSetState::Browse;
    readAsAWhole(0, FlagRule::AtFirst, true, false);
}

// ---------------------------------------------------------------- link index and view

std::string RecordSet::keyOf(uint32_t row) const
{
    const std::string_view b = m_snapshot.bytes(row, m_sortColumn);
    if (m_snapshot.type(row, m_sortColumn) == Value::Text)
        return std::string(b);
    const QByteArray t = m_snapshot.value(row, m_sortColumn).toUtf8Text();
    return std::string(t.constData(), size_t(t.size()));
}

void RecordSet::addToGroup(uint32_t row)
{
    if (m_sortColumn < 0)
        return;
    std::vector<uint32_t> *g = &m_nullGroup;
    if (m_snapshot.type(row, m_sortColumn) != Value::Null) {
        if (readsByKey()) {
            auto it = m_groups.find(keyOf(row));
            g = it != m_groups.end() ? &it->second : nullptr;
        } else {
            g = &m_groups[keyOf(row)];
        }
    } else if (readsByKey() && !m_nullRead) {
        g = nullptr;
    }
    if (!g) {
        // Under a value not read yet: in view until the view is made anew.
        m_ungrouped.push_back(row);
        return;
    }
    g->insert(std::upper_bound(g->begin(), g->end(), row, [this](uint32_t a, uint32_t b) { return placedBefore(a, b); }), row);
}

void RecordSet::removeFromGroup(uint32_t row)
{
    if (m_sortColumn < 0)
        return;
    if (auto u = std::find(m_ungrouped.begin(), m_ungrouped.end(), row); u != m_ungrouped.end()) {
        m_ungrouped.erase(u);
        return;
    }
    std::vector<uint32_t> *g = &m_nullGroup;
    if (m_snapshot.type(row, m_sortColumn) != Value::Null) {
        auto it = m_groups.find(keyOf(row));
        if (it == m_groups.end())
            return;
        g = &it->second;
    }
    auto it = std::lower_bound(g->begin(), g->end(), row, [this](uint32_t a, uint32_t b) { return placedBefore(a, b); });
    // A row whose place changed since it was grouped is looked for.
    if (it == g->end() || *it != row)
        it = std::find(g->begin(), g->end(), row);
    if (it != g->end())
        g->erase(it);
}

void RecordSet::buildGroups()
{
    m_groups.clear();
    m_nullGroup.clear();
    if (m_sortColumn < 0)
        return;
    const uint32_t n = m_snapshot.rowCount();
    // The places are read here, in storage order, where the rows are read
    // anyway: checking each group's order later then needs no second visit.
    std::vector<double> places;
    if (m_positionColumn >= 0)
        places.assign(n, std::numeric_limits<double>::quiet_NaN());
    std::string key;
    for (uint32_t row = 0; row < n; ++row) {
        if (!m_snapshot.isLive(row))
            continue; // deleted
        if (m_positionColumn >= 0)
            places[row] = placeNumber(row);
        if (m_snapshot.type(row, m_sortColumn) == Value::Null) {
            m_nullGroup.push_back(row);
            continue;
        }
        const std::string_view b = m_snapshot.bytes(row, m_sortColumn);
        if (m_snapshot.type(row, m_sortColumn) == Value::Text)
            key.assign(b.data(), b.size());
        else
            key = keyOf(row);
        m_groups[key].push_back(row); // rows arrive in storage order
    }
    if (m_positionColumn >= 0 || m_byKey) {
        const std::vector<double> *known = m_positionColumn >= 0 ? &places : nullptr;
        orderByPlace(m_nullGroup.data(), m_nullGroup.data() + m_nullGroup.size(), known);
        for (auto &g : m_groups)
            orderByPlace(g.second.data(), g.second.data() + g.second.size(), known);
    }
}

void RecordSet::rebuildView()
{
    if (readsByKey() && m_sortColumn >= 0) {
        const bool all = m_criterion.mode == Criterion::All;
        if (all || ((m_criterion.mode == Criterion::Equals || m_criterion.mode == Criterion::Null) && !keyRead(m_criterion))) {
            // Rows in no group are read again with their value; until the
            // read went through they stay, as the view may still show them.
            for (uint32_t r : m_ungrouped)
                if (m_snapshot.isLive(r))
                    m_heldIds.erase(m_snapshot.integer(r, m_idColumn));
            try {
                all ? readAllRows() : readKey(m_criterion);
            } catch (...) {
                for (uint32_t r : m_ungrouped)
                    if (m_snapshot.isLive(r))
                        m_heldIds.insert(m_snapshot.integer(r, m_idColumn));
                // The rows of the master's previous value must not stay in
                // view under this one: none, until a read goes through.
                m_view.clear();
                if (Active())
                    readAsAWhole(0, FlagRule::AtFirst, false, true);
                throw;
            }
            forgetUngrouped();
        }
    }
    m_view.clear();
    switch (m_criterion.mode) {
    case Criterion::All:
        if (m_sortColumn < 0) {
            m_view.reserve(m_snapshot.rowCount());
            for (uint32_t r = 0; r < m_snapshot.rowCount(); ++r)
                if (m_snapshot.isLive(r))
                    m_view.push_back(r);
            orderByPlace(m_view.data(), m_view.data() + m_view.size());
        } else {
            // Ascending by the detail field as text; rows without a value first.
            std::vector<const std::pair<const std::string, std::vector<uint32_t>> *> groups;
            groups.reserve(m_groups.size());
            for (const auto &g : m_groups)
                groups.push_back(&g);
            std::sort(groups.begin(), groups.end(), [](auto *a, auto *b) { return a->first < b->first; });
            m_view.assign(m_nullGroup.begin(), m_nullGroup.end());
            for (auto *g : groups)
                m_view.insert(m_view.end(), g->second.begin(), g->second.end());
        }
        break;
    case Criterion::NoRows: break;
    case Criterion::Null:
        if (m_sortColumn >= 0)
            m_view.assign(m_nullGroup.begin(), m_nullGroup.end());
        break;
    case Criterion::Equals:
        if (m_sortColumn >= 0) {
            auto it = m_groups.find(m_criterion.text);
            if (it != m_groups.end())
                m_view.assign(it->second.begin(), it->second.end());
        }
        break;
    }
    m_viewCriterion = m_criterion;
    m_viewValid = true;
}

void RecordSet::setCriterion(const Criterion &c)
{
    m_criterion = c;
    if (!(m_viewCriterion == c))
        m_viewValid = false;
}

// ---------------------------------------------------------------- reading by the link's field

bool RecordSet::keyRead(const Criterion &c) const
{
    switch (c.mode) {
    case Criterion::All: return m_complete;
    case Criterion::NoRows: return true;
    case Criterion::Null: return !readsByKey() || m_nullRead;
    case Criterion::Equals: return !readsByKey() || m_groups.count(c.text) > 0;
    }
    return true;
}

QByteArray RecordSet::selectColumns() const
{
    QByteArray sql = "SELECT ";
    for (size_t i = 0; i < m_originNames.size(); ++i)
        sql += (i ? ", " : "") + m_conn.quoteIdentifier(m_originNames[i]);
    return sql + " FROM " + m_conn.quoteIdentifier(m_writeTable);
}

QByteArray RecordSet::keyStatement(const Criterion &c) const
{
    QByteArray &sql = m_keySql[c.mode == Criterion::Null ? 1 : 0];
    // The id order is the index's own order for one value: nothing to sort.
    if (sql.isEmpty())
        sql = selectColumns() + " WHERE " + m_conn.quoteIdentifier(m_originNames[size_t(m_sortColumn)])
              + (c.mode == Criterion::Null ? QByteArray(" IS NULL") : QByteArray(" = ?1")) + " ORDER BY "
              + m_conn.quoteIdentifier(m_originNames[size_t(m_idColumn)]);
    return sql;
}

bool RecordSet::statementMatches(const Statement &st, const Criterion &c) const
{
    const Value::Type type = st.columnType(m_sortColumn);
    if (c.mode == Criterion::Null)
        return type == Value::Null;
    if (type == Value::Null)
        return false;
    // The engine may compare more loosely (a collation, a number column's
    // affinity): what the link compares is the exact text, as keyOf() gives it.
    if (type == Value::Text)
        return st.columnText(m_sortColumn) == c.text;
    const QByteArray t = st.columnValue(m_sortColumn).toUtf8Text();
    return std::string_view(t.constData(), size_t(t.size())) == c.text;
}

void RecordSet::readKey(const Criterion &c)
{
    std::vector<int> identity(m_originNames.size());
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = int(i);
    // One statement for every move, prepared once and kept.
    StatementHandle st = m_conn.prepare(keyStatement(c), Database::Reuse::Cached);
    if (c.mode == Criterion::Equals)
        st->bindText(1, std::string_view(c.text));
    std::vector<uint32_t> rows;
    try {
        while (st->step()) {
            if (!statementMatches(*st, c))
                continue;
            // A row held already is shown as it was read, under the value it
            // was read with, until a Refresh reads it again.
            if (m_heldIds.contains(st->columnInteger(m_idColumn)))
                continue;
            rows.push_back(m_snapshot.appendFromStatement(*st, identity));
        }
    } catch (...) {
        for (uint32_t r : rows)
            m_snapshot.remove(r);
        throw;
    }
    for (uint32_t r : rows)
        m_heldIds.insert(m_snapshot.integer(r, m_idColumn));
    orderByPlace(rows.data(), rows.data() + rows.size());
    if (c.mode == Criterion::Null) {
        m_nullGroup = std::move(rows);
        m_nullRead = true;
    } else {
        m_groups[c.text] = std::move(rows);
    }
}

void RecordSet::readAllRows()
{
    // Every row, for a detail whose master closed. Rows held stay as read.
    std::vector<int> identity(m_originNames.size());
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = int(i);
    StatementHandle st = m_conn.prepare(selectColumns(), Database::Reuse::Once);
    const uint32_t before = m_snapshot.rowCount();
    m_snapshot.reserve(std::max<size_t>(rowEstimate(), before));
    // A value read before is shown as it was read until a Refresh: another
    // program's rows under it stay out, as they do when a master row asks.
    Criterion value;
    value.mode = Criterion::Equals;
    auto readBefore = [&] {
        const Value::Type type = st->columnType(m_sortColumn);
        if (type == Value::Null)
            return m_nullRead;
        if (type == Value::Text) {
            const std::string_view text = st->columnText(m_sortColumn);
            value.text.assign(text.data(), text.size());
        } else {
            const QByteArray t = st->columnValue(m_sortColumn).toUtf8Text();
            value.text.assign(t.constData(), size_t(t.size()));
        }
        return m_groups.count(value.text) > 0;
    };
    try {
        while (st->step())
            if (!m_heldIds.contains(st->columnInteger(m_idColumn)) && !readBefore())
                m_snapshot.appendFromStatement(*st, identity);
    } catch (...) {
        for (uint32_t r = before; r < m_snapshot.rowCount(); ++r)
            m_snapshot.remove(r);
        throw;
    }
    m_complete = true;
    m_heldIds.clear();
    // The rows in no group were read again among all the others.
    forgetUngrouped();
    buildGroups();
}

void RecordSet::forgetUngrouped()
{
    for (uint32_t r : m_ungrouped)
        m_snapshot.remove(r);
    m_ungrouped.clear();
}
