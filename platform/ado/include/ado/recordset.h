// A record set over one connection: either a table to which rows are added, or the rows of a query.
#pragma once

#include "ado/connection.h"
#include "ado/value.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ado {

class Recordset {
public:
    Recordset() = default;
    ~Recordset() { Close(); }
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens a table for adding rows; raises the database's error when there is no such table.
    void OpenTable(Connection& cnn, std::string_view table);
    // Runs a query with bound values; the first row, if any, becomes the current row.
    void OpenQuery(Connection& cnn, std::string_view sql, std::initializer_list<Value> params = {});
    bool IsOpen() const { return cnn_ != nullptr; }
    void Close();

    // Adding a row to an opened table: AddNew, set fields, Update. After Update the new row is current.
    void AddNew();
    void SetField(std::string_view column, Value value);
    void Update();

    // True when there is no current row: EOF after the last row, BOF and EOF both on an empty result.
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    void MoveFirst();
    void MoveNext();

    // The value of a column of the current row, by name (case-insensitive).
    Value Field(std::string_view column);
    // Size in bytes of a column's value in the current row, and its bytes read piece by piece.
    int64_t ActualSize(std::string_view column);
    Value::Bytes GetChunk(std::string_view column, int64_t count);

private:
    int ColumnIndex(std::string_view column) const;
    void RequireOpen() const;
    void RequireRow() const;
    void Fetch(bool first);

    Connection* cnn_ = nullptr;
    Statement stmt_;
    bool isTable_ = false;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<std::string> columns_;
    std::vector<int64_t> chunkOffset_;

    // Table mode.
    std::string table_;
    bool adding_ = false;
    // The row being added (or just added): the first rowSize_ entries; storage is reused row after row.
    std::vector<std::pair<std::string, Value>> row_;
    size_t rowSize_ = 0;
    int64_t addedRowid_ = 0;
    bool hasAddedRow_ = false;
    std::vector<std::string> insertColumns_;
    Statement insert_;
};

} // namespace ado
