#pragma once

#include <string>

#include <jsc/jsc.h>

namespace velmar::fuzz {

// A global scope of JavaScriptCore, where the fuzz targets run what the host writes for the
// page. All scopes share one engine, sized for a small machine and without its compilers: it then
// collects as it goes, where it would otherwise keep every distinct script until the run hits
// its memory limit.
class ContexteJs {
  public:
    ContexteJs() : contexte_(jsc_context_new_with_virtual_machine(machine())) {}
    ~ContexteJs() { g_object_unref(contexte_); }
    ContexteJs(const ContexteJs&) = delete;
    ContexteJs& operator=(const ContexteJs&) = delete;

    // The script's value as text: empty for undefined, "!" and the report for an exception.
    std::string executer(const std::string& script) {
        JSCValue* valeur =
            jsc_context_evaluate(contexte_, script.data(), static_cast<gssize>(script.size()));
        std::string texte;
        if (JSCException* e = jsc_context_get_exception(contexte_)) {
            char* m = jsc_exception_report(e);
            texte = std::string("!") + m;
            g_free(m);
            jsc_context_clear_exception(contexte_);
        } else if (!jsc_value_is_undefined(valeur)) {
            char* s = jsc_value_to_string(valeur);
            texte = s;
            g_free(s);
        }
        g_object_unref(valeur);
        return texte;
    }

    // JSON.stringify of what `gabarit` builds from `v`, the JSON text read by the engine's own
    // JSON.parse: what the page is meant to receive. The text reaches the engine as a string
    // value, never through a literal.
    std::string attendu(const std::string& texte_json, const std::string& gabarit = "v") {
        JSCValue* chaine = jsc_value_new_string(contexte_, texte_json.c_str());
        jsc_context_set_value(contexte_, "texteJson", chaine);
        g_object_unref(chaine);
        return executer("(function (v) { return JSON.stringify(" + gabarit +
                        "); })(JSON.parse(texteJson))");
    }

  private:
    static JSCVirtualMachine* machine() {
        static JSCVirtualMachine* vm =
            (jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE),
             jsc_options_set_size("forceRAMSize", 256u << 20), jsc_virtual_machine_new());
        return vm;
    }

    JSCContext* contexte_;
};

}  // namespace velmar::fuzz
