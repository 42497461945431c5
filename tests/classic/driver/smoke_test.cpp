/*
 * Runs the whole program in-process through vexil::run on an example molecule, with the console
 * diverted to a temporary file, then judges the picture by its exit status and exact file size.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "classic/driver/console.h"
#include "classic/driver/run.h"
#include "classic/test_util.h"

// The shipped example renders to a complete picture of the declared size.
TEST(Smoke, ExampleRendersCompletePicture) {
    std::string out = vexil_test::scratch("smoke.tga");
    std::string in = std::string("/i") + VEXIL_EXAMPLES + "/bucky.coo";
    std::string t = "/t" + out;
    char* argv[] = {const_cast<char*>("vexil"), in.data(), t.data(), const_cast<char*>("/w40"),
                    const_cast<char*>("/h30")};
    std::FILE* sink = std::tmpfile();
    vexil::console = sink;
    int status = vexil::run(5, argv);
    // Restored before the first assertion, which would leave the test early on failure.
    vexil::console = stdout;
    std::fclose(sink);
    ASSERT_EQ(status, 0);
    std::FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 18 + 3 * 40 * 30);
    std::fclose(f);
    std::remove(out.c_str());
}
