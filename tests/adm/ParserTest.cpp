#include "adm/Parser.h"

#include "ParserTestSupport.h"
#include "adm/AdmExceptions.h"

#include <gtest/gtest.h>

namespace sphyr_storage_adm {
namespace {

using sphyr_test::objectBlock;
using sphyr_test::objectMaster;
using sphyr_test::wrapAdm;

class ParserPasses : public sphyr_test::ParserTest {};

TEST_F(ParserPasses, ReadsAMasterInBothPasses) {
    std::string xml = objectMaster(objectBlock("<position coordinate=\"X\">0.5</position>"));
    auto info = content(xml);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->objects.size(), 1u);
    std::vector<std::string> calls = metadata(xml);
    std::vector<std::string> expected = {"channelBegin ATU_00000001",
                                         "blockBegin ATU_00000001",
                                         "rtime 00:00:00.00000",
                                         "duration 00:00:01.00000",
                                         "x 0.5",
                                         "blockEnd AB_00031001_00000001",
                                         "channelEnd AB_00031001_00000001"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(logged("Started parsing ADM", "AdmParser", kLogDetail));
    EXPECT_TRUE(logged("Finished parsing ADM", "AdmParser", kLogDetail));
}

}  // namespace
}  // namespace sphyr_storage_adm
