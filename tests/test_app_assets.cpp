// The runtime asset lookup over made-up layouts of an installed program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qorv_app/assetpath.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_app_assets {

namespace ap = qorv::assetpath;
namespace fs = std::filesystem;

namespace {

struct Layout {
    std::string root;  // the program folder
    Layout() {
        char t[] = "/tmp/qorv_assets_XXXXXX";
        root = ::mkdtemp(t);
        fs::create_directories(root + "/qorv_app/assets");
        fs::create_directories(root + "/work/assets");
        fs::create_directories(root + "/assets");
    }
    ~Layout() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void put(const std::string& rel) const { std::ofstream(root + "/" + rel) << "png"; }
    ap::ProcessFacts facts() const {
        return {root + "/qorv_app", std::string(root + "/gaojiang"), root + "/gaojiang", root + "/work"};
    }
};

}  // namespace

TEST(AppAssets, CandidateOrderAndDuplicates) {
    Layout l;
    auto c = ap::candidates("icon.png", l.facts());
    std::vector<std::string> want = {
        l.root + "/qorv_app/assets/icon.png", l.root + "/assets/icon.png", l.root + "/icon.png",
        l.root + "/work/assets/icon.png",     l.root + "/work/qorv_app/assets/icon.png",
        l.root + "/work/icon.png",
    };
    EXPECT_EQ(c, want);

    // An absolute name makes every candidate that name; an empty one only folders.
    EXPECT_EQ(ap::candidates("/etc/hostname", l.facts()), std::vector<std::string>{"/etc/hostname"});
    EXPECT_FALSE(ap::find_asset("", l.facts()));

    // Without argv (or with an empty argv[0]) the base list starts with the executable's folder.
    auto f = l.facts();
    f.argv0.reset();
    f.executable = l.root + "/bin/gaojiang";
    auto bases = ap::detail::runtime_bases(f);
    ASSERT_FALSE(bases.empty());
    EXPECT_EQ(bases.front(), l.root + "/bin");
    f.argv0 = std::string();
    EXPECT_EQ(ap::detail::runtime_bases(f).front(), l.root + "/bin");
    // A relative program path counts from the working folder; a gone working folder is absent.
    f.argv0 = std::string("./x/../gaojiang");
    EXPECT_EQ(ap::detail::runtime_bases(f).front(), l.root + "/work");
    f.cwd.reset();
    bases = ap::detail::runtime_bases(f);
    EXPECT_EQ(bases, std::vector<std::string>{l.root + "/bin"});
}

TEST(AppAssets, FirstExistingRegularFileWins) {
    Layout l;
    l.put("work/assets/logo.png");
    EXPECT_EQ(ap::find_asset("logo.png", l.facts()), l.root + "/work/assets/logo.png");
    l.put("icon.png");
    l.put("qorv_app/assets/icon.png");
    EXPECT_EQ(ap::find_asset("icon.png", l.facts()), l.root + "/qorv_app/assets/icon.png");
    fs::create_directory(l.root + "/qorv_app/assets/icon.ico");  // a folder does not count
    EXPECT_FALSE(ap::find_asset("icon.ico", l.facts()));
    EXPECT_EQ(ap::missing_assets(l.facts()), (std::vector<std::string>{"icon.ico", "icon.icns"}));
    l.put("assets/icon.ico");
    l.put("assets/icon.icns");
    EXPECT_EQ(ap::missing_assets(l.facts()), std::vector<std::string>{});
    EXPECT_EQ(ap::REQUIRED_ASSETS[1], "icon.png");
    EXPECT_EQ(ap::REQUIRED_ASSETS[2], "icon.ico");
    EXPECT_EQ(ap::REQUIRED_ASSETS[3], "icon.icns");
}

TEST(AppAssets, NormalisationIsTextual) {
    EXPECT_EQ(ap::detail::normalise("/a//b/./c/../d"), "/a/b/d");
    EXPECT_EQ(ap::detail::normalise("/../a"), "/a");
    EXPECT_EQ(ap::detail::normalise("a/../../b"), "../b");
    EXPECT_EQ(ap::detail::join("/a/", "b"), "/a/b");
    EXPECT_EQ(ap::detail::join("/a", "/b"), "/b");
}

TEST(AppAssets, ShippedAssetsAreFoundFromTheBuildFolder) {
    // The build copies qorv_app/assets beside the programs, as the install does.
    for (const auto& n : ap::missing_assets()) ADD_FAILURE() << "missing asset " << n;
    EXPECT_EQ(ap::asset_dir(), ap::detail::program_dir() + "/qorv_app/assets");
}
}  // namespace test_app_assets
