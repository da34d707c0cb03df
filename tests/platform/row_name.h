#pragma once
// Names the rows of a GoogleTest table (TEST_P) by their `name` field.

#include <gtest/gtest.h>

#include <string>

namespace test_tables
{

template <typename Row> std::string rowName(const testing::TestParamInfo<Row> &row)
{
    return row.param.name;
}

} // namespace test_tables
