#include "ado/recordset.h"

#include "ado/ado_error.h"

#include <sqlite3.h>

#include <algorithm>
#include <strings.h>

namespace ado {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Value ColumnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Value(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return Value(std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
        auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
        int n = sqlite3_column_bytes(stmt, i);
        return Value(Value::Bytes(p, p + n));
    }
    default:
        return Value();
    }
}

[[noreturn]] void ThrowColumnNotFound(std::string_view column) {
    throw Error(kErrColumnNotFound, "No column named \"" + std::string(column) + "\" in the record set.");
}

} // namespace

void Recordset::RequireOpen() const {
    if (!cnn_)
        throw Error(kErrRecordsetClosed, "The record set is not open.");
}

void Recordset::RequireRow() const {
    RequireOpen();
    if (eof_ || bof_ || (isTable_ && !hasAddedRow_))
        throw Error(kErrNoCurrentRow, "There is no current row in the record set.");
}

void Recordset::OpenTable(Connection& cnn, std::string_view table) {
    Close();
    // Compiling a statement on the table proves that it exists and gives its columns.
    Statement probe = cnn.Prepare("SELECT * FROM " + QuoteIdentifier(table) + " LIMIT 0");
    int n = sqlite3_column_count(probe.get());
    columns_.clear();
    for (int i = 0; i < n; ++i)
        columns_.emplace_back(sqlite3_column_name(probe.get(), i));
    cnn_ = &cnn;
    isTable_ = true;
    table_ = std::string(table);
    eof_ = bof_ = true;
}

void Recordset::OpenQuery(Connection& cnn, std::string_view sql, std::initializer_list<Value> params) {
    Close();
    Statement st = cnn.Prepare(sql);
    st.BindAll(params);
    int n = sqlite3_column_count(st.get());
    columns_.clear();
    for (int i = 0; i < n; ++i)
        columns_.emplace_back(sqlite3_column_name(st.get(), i));
    bool row = st.Step();
    stmt_ = std::move(st);
    cnn_ = &cnn;
    isTable_ = false;
    eof_ = bof_ = !row;
    chunkOffset_.assign(columns_.size(), 0);
}

void Recordset::Close() {
    stmt_.Release();
    insert_.Release();
    insertColumns_.clear();
    cnn_ = nullptr;
    isTable_ = adding_ = hasAddedRow_ = false;
    eof_ = bof_ = true;
    row_.clear();
    rowSize_ = 0;
    columns_.clear();
    chunkOffset_.clear();
}

void Recordset::AddNew() {
    RequireOpen();
    if (!isTable_)
        throw Error(kErrUnexpected, "Rows can only be added to a record set opened on a table.");
    rowSize_ = 0;
    hasAddedRow_ = false;
    adding_ = true;
}

void Recordset::SetField(std::string_view column, Value value) {
    RequireOpen();
    if (!adding_)
        throw Error(kErrNoCurrentRow, "No row is being added.");
    for (size_t i = 0; i < rowSize_; ++i)
        if (SameName(row_[i].first, column)) {
            row_[i].second = std::move(value);
            return;
        }
    // Rows usually set the same columns in the same order: the name stored by the previous row is reused.
    if (rowSize_ < row_.size()) {
        if (row_[rowSize_].first != column)
            row_[rowSize_].first = std::string(column);
        row_[rowSize_].second = std::move(value);
    } else {
        row_.emplace_back(std::string(column), std::move(value));
    }
    ++rowSize_;
}

void Recordset::Update() {
    RequireOpen();
    if (!adding_)
        throw Error(kErrNoCurrentRow, "No row is being added.");
    bool same = insert_ && insertColumns_.size() == rowSize_ &&
                std::equal(insertColumns_.begin(), insertColumns_.end(), row_.begin(),
                           [](const std::string& a, const auto& p) { return a == p.first; });
    if (!same) {
        insert_.Release();
        std::string sql = "INSERT INTO " + QuoteIdentifier(table_);
        if (rowSize_ == 0) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (size_t i = 0; i < rowSize_; ++i) {
                names += (names.empty() ? "" : ",") + QuoteIdentifier(row_[i].first);
                marks += marks.empty() ? "?" : ",?";
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        insert_ = cnn_->Prepare(sql);
        insertColumns_.clear();
        for (size_t i = 0; i < rowSize_; ++i)
            insertColumns_.push_back(row_[i].first);
    }
    for (size_t i = 0; i < rowSize_; ++i)
        insert_.Bind(static_cast<int>(i) + 1, row_[i].second);
    insert_.Step();
    insert_.Reset();
    addedRowid_ = sqlite3_last_insert_rowid(cnn_->Handle());
    adding_ = false;
    hasAddedRow_ = true;
    eof_ = bof_ = false;
}

void Recordset::Fetch(bool first) {
    if (first)
        stmt_.Reset();
    bool row = stmt_.Step();
    eof_ = !row;
    if (first)
        bof_ = !row;
    std::fill(chunkOffset_.begin(), chunkOffset_.end(), 0);
}

void Recordset::MoveFirst() {
    RequireOpen();
    if (isTable_)
        return;
    Fetch(true);
}

void Recordset::MoveNext() {
    RequireOpen();
    if (eof_)
        throw Error(kErrNoCurrentRow, "There is no current row in the record set.");
    if (isTable_) {
        eof_ = true;
        return;
    }
    Fetch(false);
}

int Recordset::ColumnIndex(std::string_view column) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (SameName(columns_[i], column))
            return static_cast<int>(i);
    return -1;
}

Value Recordset::Field(std::string_view column) {
    RequireRow();
    if (isTable_) {
        for (size_t i = 0; i < rowSize_; ++i)
            if (SameName(row_[i].first, column))
                return row_[i].second;
        if (ColumnIndex(column) < 0)
            ThrowColumnNotFound(column);
        // A column the row did not set (its key, a default): read back from the row just added.
        Statement st = cnn_->Prepare("SELECT " + QuoteIdentifier(column) + " FROM " +
                                     QuoteIdentifier(table_) + " WHERE rowid = ?");
        st.Bind(1, Value(addedRowid_));
        if (!st.Step())
            throw Error(kErrNoCurrentRow, "The added row can no longer be found.");
        return ColumnValue(st.get(), 0);
    }
    int i = ColumnIndex(column);
    if (i < 0)
        ThrowColumnNotFound(column);
    return ColumnValue(stmt_.get(), i);
}

int64_t Recordset::ActualSize(std::string_view column) {
    RequireRow();
    if (isTable_)
        return static_cast<int64_t>(Field(column).AsText().size());
    int i = ColumnIndex(column);
    if (i < 0)
        ThrowColumnNotFound(column);
    if (sqlite3_column_type(stmt_.get(), i) == SQLITE_NULL)
        return 0;
    return sqlite3_column_bytes(stmt_.get(), i);
}

Value::Bytes Recordset::GetChunk(std::string_view column, int64_t count) {
    RequireRow();
    if (isTable_)
        throw Error(kErrUnexpected, "Pieces can only be read from the rows of a query.");
    int i = ColumnIndex(column);
    if (i < 0)
        ThrowColumnNotFound(column);
    sqlite3_stmt* s = stmt_.get();
    const uint8_t* p = sqlite3_column_type(s, i) == SQLITE_TEXT
                           ? reinterpret_cast<const uint8_t*>(sqlite3_column_text(s, i))
                           : static_cast<const uint8_t*>(sqlite3_column_blob(s, i));
    int64_t size = sqlite3_column_bytes(s, i);
    int64_t& off = chunkOffset_[static_cast<size_t>(i)];
    int64_t n = std::clamp<int64_t>(size - off, 0, std::max<int64_t>(count, 0));
    Value::Bytes out;
    if (p && n > 0)
        out.assign(p + off, p + off + n);
    off += n;
    return out;
}

} // namespace ado
