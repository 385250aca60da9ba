// SPDX-License-Identifier: GPL-3.0-or-later
#include "fulltext/extract.h"

#include <gtest/gtest.h>

TEST(Extract, Placeholder) {}
