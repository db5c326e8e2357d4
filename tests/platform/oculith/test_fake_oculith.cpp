// The shared recording fake of the microscope library keeps photo bytes as written (the
// documents' tests rely on it) and records the 2-D map requests.
#include "FakeOculith.h"
#include <gtest/gtest.h>

TEST(FakeOculith, PhotoBytesRoundTripAndMapRequestsAreKept) {
    FakeOculith lib;
    const QString path = lib.TempPhotoPath();
    const QByteArray bytes("BM\0\x01 photo", 10);
    lib.WritePhotoFile(path, bytes);
    QByteArray back;
    lib.ReadPhotoFile(path, back);
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(lib.Calls.Has(QStringLiteral("WritePhotoFile(") + path + QLatin1Char(')')));
    auto view = lib.NewMap2DView();
    OculithMap2DRequest r;
    r.Caption = QStringLiteral("map");
    r.Count = 3;
    view->Show(r);
    ASSERT_EQ(lib.Map2DRequests.size(), 1u);
    EXPECT_EQ(lib.Map2DRequests[0].Count, 3);
    lib.Failing << QStringLiteral("ReadPhotoFile");
    EXPECT_THROW(lib.ReadPhotoFile(path, back), AppError);
}
