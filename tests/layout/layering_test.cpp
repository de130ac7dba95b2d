// The folders of src/ as floors: reading the #include lines of every source file, no folder
// may reach another that reaches it back, directly or around a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rozodiru {
namespace {

namespace fs = std::filesystem;

// Folder → the other folders its files include from.
using FolderGraph = std::map<std::string, std::set<std::string>>;

// The folder named by an include line such as `#include "matrix/lu.hpp"`, or "" for a system
// header or a line that is no include.
std::string includedFolder(const std::string& line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 8, "#include") != 0) return "";
    std::size_t open = line.find('"', start);
    if (open == std::string::npos) return "";
    std::size_t slash = line.find('/', open);
    std::size_t close = line.find('"', open + 1);
    if (slash == std::string::npos || close == std::string::npos || slash > close) return "";
    return line.substr(open + 1, slash - open - 1);
}

FolderGraph readIncludes(const fs::path& root) {
    FolderGraph graph;
    for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory()) continue;
        std::string name = folder.path().filename().string();
        std::set<std::string>& reaches = graph[name];
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder)) {
            if (!file.is_regular_file()) continue;
            std::ifstream in(file.path());
            std::string line;
            while (std::getline(in, line)) {
                std::string target = includedFolder(line);
                if (!target.empty() && target != name) reaches.insert(target);
            }
        }
    }
    return graph;
}

// A circle of folders, first folder repeated at the end, or empty when the graph has none.
std::vector<std::string> findCircle(const FolderGraph& graph) {
    enum class Mark { unseen, onPath, done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> circle;
    auto visit = [&](auto& self, const std::string& folder) -> bool {
        marks[folder] = Mark::onPath;
        path.push_back(folder);
        auto edges = graph.find(folder);
        if (edges != graph.end()) {
            for (const std::string& next : edges->second) {
                if (marks[next] == Mark::onPath) {
                    auto from = std::find(path.begin(), path.end(), next);
                    circle.assign(from, path.end());
                    circle.push_back(next);
                    return true;
                }
                if (marks[next] == Mark::unseen && self(self, next)) return true;
            }
        }
        path.pop_back();
        marks[folder] = Mark::done;
        return false;
    };
    for (const auto& [folder, edges] : graph) {
        if (marks[folder] == Mark::unseen && visit(visit, folder)) return circle;
    }
    return {};
}

std::string joined(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& f : folders) text += (text.empty() ? "" : " -> ") + f;
    return text;
}

TEST(Layering, IncludeLinesNameTheirFolder) {
    EXPECT_EQ(includedFolder("#include \"matrix/lu.hpp\""), "matrix");
    EXPECT_EQ(includedFolder("  #include \"values/matrix.hpp\"  // the value"), "values");
    EXPECT_EQ(includedFolder("#include <vector>"), "");
    EXPECT_EQ(includedFolder("#include \"plain_cells.hpp\""), "");
    EXPECT_EQ(includedFolder("// #include \"eigen/x.hpp\""), "");
}

TEST(Layering, CirclesAreFoundDirectAndRoundabout) {
    EXPECT_TRUE(findCircle({{"values", {"runtime"}}, {"matrix", {"values", "runtime"}}}).empty());
    EXPECT_EQ(joined(findCircle({{"a", {"b"}}, {"b", {"a"}}})), "a -> b -> a");
    EXPECT_EQ(joined(findCircle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}})),
              "a -> b -> c -> a");
}

TEST(Layering, NoTwoFoldersOfTheSourceTreeReachEachOther) {
    FolderGraph graph = readIncludes(ROZODIRU_SOURCE_TREE);
    ASSERT_TRUE(graph.count("values") == 1 && graph.count("interpreter") == 1);
    // The bottom floor holds the value and its printing on its own.
    for (const std::string& target : graph["values"]) {
        EXPECT_EQ(target, "runtime") << "values includes from " << target;
    }
    std::vector<std::string> circle = findCircle(graph);
    EXPECT_TRUE(circle.empty()) << "folders include each other: " << joined(circle);
}

}  // namespace
}  // namespace rozodiru
