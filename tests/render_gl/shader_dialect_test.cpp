#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/render/gl/shaders.h"
#include "tests/platform/temp_folder.h"

namespace qv::gl {
namespace {

struct Program {
  const char* file;  // the ending tells the validator the stage
  const char* body;
};
const Program kPrograms[] = {
    {"mesh.vert", meshVertexShader},           {"mesh.frag", meshFragmentShader},
    {"billboard.vert", billboardVertexShader}, {"widget.vert", widgetVertexShader},
    {"textured.frag", texturedFragmentShader}, {"sky.vert", skyVertexShader},
    {"sky.frag", skyFragmentShader},
};

bool haveValidator() { return std::system("command -v glslangValidator >/dev/null 2>&1") == 0; }

// Every program, under either header, is valid GLSL for that dialect: what
// runs on the desktop also compiles for WebGL 2, and the other way round.
TEST(ShaderDialect, EveryProgramCompilesForTheDesktopAndTheWeb) {
  if (!haveValidator()) GTEST_SKIP() << "glslangValidator (Debian package glslang-tools) is not installed";
  testing_support::TempFolder folder;
  for (ShaderDialect dialect : {ShaderDialect::Desktop, ShaderDialect::Web}) {
    for (const Program& p : kPrograms) {
      const std::string path = folder.file(p.file);
      std::ofstream(path) << shaderHeader(dialect) << p.body;
      const std::string log = path + ".log";
      int status = std::system(("glslangValidator '" + path + "' >'" + log + "' 2>&1").c_str());
      EXPECT_EQ(status, 0) << p.file << (dialect == ShaderDialect::Web ? " (web)" : " (desktop)") << ":\n"
                           << testing_support::readAll(log);
    }
  }
}

// The bodies carry no version or precision of their own: the header alone
// picks the dialect.
TEST(ShaderDialect, OnlyTheHeaderNamesAVersion) {
  for (const Program& p : kPrograms) {
    std::string text(p.body);
    EXPECT_EQ(text.find("#version"), std::string::npos) << p.file;
    EXPECT_EQ(text.find("precision "), std::string::npos) << p.file;
  }
  EXPECT_EQ(std::string(shaderHeader(ShaderDialect::Web)).rfind("#version 300 es\n", 0), 0u);
  EXPECT_EQ(std::string(shaderHeader(ShaderDialect::Desktop)).rfind("#version 330 core\n", 0), 0u);
}

}  // namespace
}  // namespace qv::gl
