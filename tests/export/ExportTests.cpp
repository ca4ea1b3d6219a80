#include "support/HostEnvironment.h"
#include <cstdio>
TEST(P, Q) {
  for (int tv = 0; tv < 2; ++tv) {
  testsupport::HostEnvironment env;
  CMPEGVideoCodec* c = env.CreateCodec();
  Quorvel::CVPropertyVault* v = nullptr;
  // preset-less setup
  ASSERT_EQ(c->SetupProperties(nullptr), 0u);
  MPEG2VideoSettings r = testsupport::RecordOf(c);
  printf("tv%d size %dx%d rate %d prof %d lvl %d N %d M %d cbr %d br %f avg %f max %f vbv %d ps %d pf %d tff %d dc %d df %d sde %d vf %d cp %d tc %d mc %d disp %dx%d chroma %d asp %d pd %d cg %d end %d dct %d%d%d\n", tv, r.horizontalSize, r.verticalSize, r.frameRateCode, r.profile, r.level, r.nFrames, r.mFrames, r.constantBitRate, r.bitRate, r.avgBitRate, r.maxBitRate, r.vbvBufferSize, r.progressiveSequence, r.progressiveFrame, r.topFieldFirst, r.intraDCPrecision, r.dropFrame, r.writeSDE, r.videoFormat, r.colorPrimaries, r.transferCharacteristics, r.matrixCoefficients, r.displayHorizontalSize, r.displayVerticalSize, r.chromaFormat, r.aspectRatio, r.pulldown, r.closedGOPInterval, r.writeSeqEndCode, r.framePredDCT423, r.framePredDCT424, r.framePredDCT425);
  (void)v;
  c->Release();
  }
}
