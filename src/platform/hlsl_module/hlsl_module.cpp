// The HLSL front end module (hlsl_module.h): glslang's HLSL parser and its
// SPIR-V generator behind two C functions.

// The installed glslang is built with its HLSL front end; its headers need to
// know so.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include "platform/hlsl_module/hlsl_module.h"

#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/SpvTools.h>

// glslang reaches the SPIR-V tools (validator, optimizer, disassembler) only
// when its options ask for them, which ours never do (no validation, no
// optimizer, no stripping). Defining its four entry points here keeps the
// tools out of the module: several megabytes of code, and some two hundred
// kilobytes of tables of pointers that the loader would relocate. Should a
// later glslang call them after all, the message says why the step did not
// run.
namespace glslang {

void SpirvToolsValidate(const TIntermediate&, std::vector<unsigned int>&, spv::SpvBuildLogger* logger, bool) {
  if (logger) logger->error("SPIR-V validation is not part of this run-time");
}

void SpirvToolsTransform(const TIntermediate&, std::vector<unsigned int>&, spv::SpvBuildLogger* logger,
                         const SpvOptions*) {
  if (logger) logger->warning("the SPIR-V optimizer is not part of this run-time");
}

void SpirvToolsStripDebugInfo(const TIntermediate&, std::vector<unsigned int>&, spv::SpvBuildLogger* logger) {
  if (logger) logger->warning("SPIR-V debug stripping is not part of this run-time");
}

void SpirvToolsDisassemble(std::ostream&, const std::vector<unsigned int>&) {}

}  // namespace glslang

namespace {

// The words and message live beside the outcome handed out, and go with it.
struct Outcome : QzHlslSpirv {
  std::vector<unsigned int> spirv;
  std::string text;
};

// glslang's TShader and TProgram hold no state between compiles, but its
// process start must come once.
void StartGlslang() {
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

void Compile(int stage, const char* source, int length, Outcome* out) {
  StartGlslang();
  const EShLanguage language = stage == QZ_HLSL_VERTEX ? EShLangVertex : EShLangFragment;
  const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible);
  glslang::TShader shader(language);
  shader.setStringsWithLengths(&source, &length, 1);
  shader.setEntryPoint("main");
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
  const char* log = shader.getInfoLog();
  // Warnings fail a compile as errors do.
  if (!parsed || (log && *log)) {
    out->text = log && *log ? log : "compile failed\n";
    return;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  const bool linked = program.link(messages) && program.mapIO();
  const char* linkLog = program.getInfoLog();
  if (!linked || (linkLog && *linkLog)) {
    out->text = linkLog && *linkLog ? linkLog : "link failed\n";
    return;
  }
  glslang::SpvOptions options;
  options.disableOptimizer = true;
  options.validate = false;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(language), out->spirv, &logger, &options);
  if (out->spirv.empty()) {
    const std::string errors = logger.getAllMessages();
    out->text = errors.empty() ? "no code generated\n" : errors;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) QzHlslSpirv* qz_hlsl_to_spirv(int stage, const char* source, int length) {
  Outcome* out = new (std::nothrow) Outcome{};
  if (!out) return nullptr;
  // No exception may leave the module.
  const char* failure = nullptr;
  try {
    if (!source || length <= 0) {
      out->text = "empty source\n";
    } else {
      Compile(stage, source, length, out);
    }
  } catch (const std::bad_alloc&) {
    failure = "out of memory\n";
  } catch (...) {
    failure = "the HLSL compiler failed\n";
  }
  if (failure) {
    out->spirv.clear();
    out->text.clear();
  }
  out->words = out->spirv.empty() ? nullptr : out->spirv.data();
  out->wordCount = out->spirv.size();
  out->message = failure ? failure : out->text.c_str();
  return out;
}

__attribute__((visibility("default"))) void qz_hlsl_free(QzHlslSpirv* result) {
  delete static_cast<Outcome*>(result);
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&qz_hlsl_to_spirv), QzHlslToSpirv*>);
static_assert(std::is_same_v<decltype(&qz_hlsl_free), QzHlslFree*>);
