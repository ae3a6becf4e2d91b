// The upload and crash-report SDKs use the template form under namespaces of their own; those
// are names for the one runtime, not copies of it.

#include <gtest/gtest.h>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/BufferWriter.h"
#include "Brio/uvo/UniAttribute.h"

namespace analyticstarn {
using namespace tarn;
}
namespace analyticsuvo {
using namespace uvo;
}

TEST(RuntimeInstances, SdkNamespacesNameTheOneRuntime) {
  analyticstarn::BrioOutputStream<analyticstarn::BufferWriter> out;
  out.write(std::string("x"), 1);
  analyticstarn::BrioInputStream<analyticstarn::BufferReader> in(out.buffer(), out.length());
  int missing = 0;
  // Every reader failure of the SDKs' instance is caught as analyticstarn::BrioDecodeException.
  EXPECT_THROW(in.read(missing, 0, true), analyticstarn::BrioDecodeException);
  static_assert(std::is_same_v<analyticsuvo::UniAttribute<>, uvo::UniAttribute<>>);
  static_assert(std::is_base_of_v<analyticstarn::BrioDecodeException, tarn::BrioDecodeRequireNotExist>);
}
