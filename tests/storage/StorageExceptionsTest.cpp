/*
 * Checks how the storage exceptions carry extra data and how they can be caught. A validation code
 * is attached with Boost's error info and read back in the handler or from a copy, and the master
 * exceptions are shown to share a base that the description exceptions don't have.
 */
#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

using namespace sphyr_storage;

namespace {

TEST(StorageExceptions, ValidationCodeTravelsAsErrorInfo) {
    try {
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException() << AdmValidationResultInfo(25));
    } catch (const PrintmasterStorageDesc::Exception& e) {
        // The lookup works through a reference to the base class and yields a null pointer when no
        // such info is attached, so the pointer is checked before it is read.
        const std::uint8_t* code = boost::get_error_info<AdmValidationResultInfo>(e);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(*code, 25);
        EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr) << "thrown with its location";
    }
    try {
        // A plain throw records no location; only BOOST_THROW_EXCEPTION adds throw_line.
        throw PrintmasterStorageDesc::InvalidFormatException();
    } catch (const PrintmasterStorageDesc::InvalidFormatException& e) {
        EXPECT_EQ(boost::get_error_info<AdmValidationResultInfo>(e), nullptr);
        EXPECT_EQ(boost::get_error_info<boost::throw_line>(e), nullptr);
    }
}

TEST(StorageExceptions, CopiesShareTheErrorInfo) {
    PrintmasterStorageDesc::InvalidFormatException original;
    original << AdmValidationResultInfo(7);
    PrintmasterStorageDesc::InvalidFormatException copy(original);
    ASSERT_NE(boost::get_error_info<AdmValidationResultInfo>(copy), nullptr);
    EXPECT_EQ(*boost::get_error_info<AdmValidationResultInfo>(copy), 7);
}

TEST(StorageExceptions, MasterFamilyIsCaughtByItsBases) {
    // Takes each throwing lambda as a generic parameter. Exceptions outside the family are
    // swallowed by the second handler and fall through to false, so they don't end the test.
    auto caughtAsMasterException = [](auto raise) {
        try {
            raise();
        } catch (const PrintmasterStorage::Exception&) {
            return true;
        } catch (...) {
        }
        return false;
    };
    EXPECT_TRUE(caughtAsMasterException([] { BOOST_THROW_EXCEPTION(PrintmasterStorage::FileIoException()); }));
    EXPECT_TRUE(caughtAsMasterException([] { throw PrintmasterStorage::InvalidPunchPointException(); }));
    EXPECT_TRUE(caughtAsMasterException([] { throw PrintmasterStorage::RuntimeException(); }));
    EXPECT_FALSE(caughtAsMasterException([] { throw PrintmasterStorageDesc::FileException(); }));
}

}  // namespace
