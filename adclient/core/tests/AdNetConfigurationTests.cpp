/*
 * Checks AdNetConfiguration's process-wide host settings: the loopback defaults, the setters, and
 * resetToDefaults. TearDown calls resetToDefaults so no setting reaches later tests.
 */
#include "adclient/core/AdNetConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zindle {
namespace {

class AdNetConfigurationTest : public ::testing::Test {
protected:
    void TearDown() override { AdNetConfiguration::resetToDefaults(); }
};

TEST_F(AdNetConfigurationTest, StoreHostsDefaultToLoopbackNamesWithTheContentHostFirst) {
    const std::vector<std::string> expected{"store.localhost", "apps.store.localhost",
                                            "buy.store.localhost", "get.store.localhost"};
    // The first store host doubles as the content host.
    EXPECT_EQ(AdNetConfiguration::storeHosts(), expected);
    EXPECT_EQ(AdNetConfiguration::storeContentHost(), "store.localhost");
    EXPECT_EQ(AdNetConfiguration::affiliateRedirectHost(), "affiliate.localhost");
}

TEST_F(AdNetConfigurationTest, SettersChangeEveryHostAndResetRestoresThem) {
    AdNetConfiguration::setAdServer("http://127.0.0.1:9000//");
    AdNetConfiguration::setStoreHosts({"shop.test", "cdn.shop.test"});
    AdNetConfiguration::setAffiliateRedirectHost("redirect.test");
    EXPECT_EQ(AdNetConfiguration::adServerBaseURL(), "http://127.0.0.1:9000");
    EXPECT_EQ(AdNetConfiguration::staticContentBaseURL(), "http://127.0.0.1:9000");
    EXPECT_EQ(AdNetConfiguration::storeContentHost(), "shop.test");
    EXPECT_EQ(AdNetConfiguration::storeHosts().size(), 2u);
    EXPECT_EQ(AdNetConfiguration::affiliateRedirectHost(), "redirect.test");

    AdNetConfiguration::setStoreHosts({});
    // An empty host list gives an empty content host.
    EXPECT_EQ(AdNetConfiguration::storeContentHost(), "");

    AdNetConfiguration::resetToDefaults();
    EXPECT_EQ(AdNetConfiguration::adServerBaseURL(), AdNetConfiguration::kDefaultServer);
    EXPECT_EQ(AdNetConfiguration::staticContentBaseURL(), AdNetConfiguration::kDefaultServer);
    EXPECT_EQ(AdNetConfiguration::storeContentHost(), "store.localhost");
    EXPECT_EQ(AdNetConfiguration::storeHosts().size(), 4u);
    EXPECT_EQ(AdNetConfiguration::affiliateRedirectHost(), "affiliate.localhost");
}

} // namespace
} // namespace zindle
