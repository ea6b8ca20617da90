/*
 * Checks that RecordingContext keeps the transform set through translateCTM.
 */
#include "platform/graphics/RecordingContext.h"

#include <gtest/gtest.h>

using namespace zindle;

TEST(RecordingContext, RecordsTheCTM) {
    RecordingContext rec;
    rec.translateCTM(10, 20);
    EXPECT_EQ(rec.ctm().tx, 10);
}
