/* Stands in for gcc as windres's preprocessor in the tests that run a real
 * Windows-hosted windres.exe, where no gcc for Windows is at hand. It does
 * what windres and the adapter ask of gcc -E: #include "..." (beside the
 * including file, then the -I directories) and <...> (the -I directories),
 * gcc's line markers, and the dependency output of -MD/-MMD -MF FILE with
 * -MT/-MQ targets. Other directives are dropped and macros are not
 * expanded; -D, -U, -E and -x are taken and ignored. The text goes to
 * standard output; a header not found is gcc's fatal error, status 1.
 * DOUBLE_LOG, when set, gets one line per run: "gcc" and each argument in
 * brackets, as the other test double logs. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MAX_DIRS = 64, MAX_DEPS = 256, MAX_DEPTH = 32, MAX_NAME = 4096 };

static const char* include_dirs[MAX_DIRS];
static int include_count;
static char* deps[MAX_DEPS];
static int dep_count;
static int depth;

static void add_dep(const char* name) {
    for (int i = 0; i < dep_count; ++i) {
        if (strcmp(deps[i], name) == 0) return;
    }
    if (dep_count < MAX_DEPS) deps[dep_count++] = strdup(name);
}

/* A name in a line marker, as gcc writes it: backslash and quote escaped. */
static void marker(FILE* out, long line, const char* file, const char* flag) {
    fprintf(out, "# %ld \"", line);
    for (const char* c = file; *c; ++c) {
        if (*c == '\\' || *c == '"') fputc('\\', out);
        fputc(*c, out);
    }
    fprintf(out, "\"%s\n", flag);
}

static void joined(char* out, const char* dir, const char* name) {
    size_t n = strlen(dir);
    if (n == 0) {
        snprintf(out, MAX_NAME, "%s", name);
    } else if (dir[n - 1] == '/' || dir[n - 1] == '\\') {
        snprintf(out, MAX_NAME, "%s%s", dir, name);
    } else {
        snprintf(out, MAX_NAME, "%s/%s", dir, name);
    }
}

static int opens(const char* name) {
    FILE* f = fopen(name, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

/* The file an #include names, into `found`; 0 when none holds it. */
static int find_include(const char* name, int quoted, const char* from, char* found) {
    if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) {
        snprintf(found, MAX_NAME, "%s", name);
        return opens(found);
    }
    if (quoted) {
        char dir[MAX_NAME];
        snprintf(dir, sizeof dir, "%s", from);
        char* end = dir + strlen(dir);
        while (end > dir && end[-1] != '/' && end[-1] != '\\') --end;
        *end = 0;
        joined(found, dir, name);
        if (opens(found)) return 1;
    }
    for (int i = 0; i < include_count; ++i) {
        joined(found, include_dirs[i], name);
        if (opens(found)) return 1;
    }
    return 0;
}

static int preprocess(const char* file, FILE* out);

/* One line of `file`: text copied, an #include followed. */
static int line_of(const char* file, long number, char* text, FILE* out) {
    char* c = text;
    while (*c == ' ' || *c == '\t') ++c;
    if (*c != '#') {
        fputs(text, out);
        return 0;
    }
    ++c;
    while (*c == ' ' || *c == '\t') ++c;
    if (strncmp(c, "include", 7) != 0) {
        fputc('\n', out);
        return 0;
    }
    c += 7;
    while (*c == ' ' || *c == '\t') ++c;
    const char close = *c == '"' ? '"' : *c == '<' ? '>' : 0;
    char* end = close ? strchr(c + 1, close) : NULL;
    if (!end) {
        fprintf(stderr, "%s:%ld: error: #include expects \"FILENAME\" or <FILENAME>\n", file,
                number);
        return 1;
    }
    *end = 0;
    const char* name = c + 1;
    char found[MAX_NAME];
    if (!find_include(name, close == '"', file, found)) {
        fprintf(stderr, "%s:%ld:%d: fatal error: %s: No such file or directory\n", file, number,
                (int)(c - text) + 1, name);
        fprintf(stderr, "compilation terminated.\n");
        return 1;
    }
    add_dep(found);
    marker(out, 1, found, " 1");
    if (preprocess(found, out)) return 1;
    marker(out, number + 1, file, " 2");
    return 0;
}

static int preprocess(const char* file, FILE* out) {
    if (++depth > MAX_DEPTH) {
        fprintf(stderr, "%s: error: #include nested too deeply\n", file);
        return 1;
    }
    FILE* in = fopen(file, "rb");
    if (!in) {
        fprintf(stderr, "cc1: fatal error: %s: No such file or directory\n", file);
        return 1;
    }
    char text[8192];
    long number = 0;
    int failed = 0;
    while (!failed && fgets(text, sizeof text, in)) {
        ++number;
        /* CR LF read as LF, as gcc reads it. */
        size_t n = strlen(text);
        if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') {
            text[n - 2] = '\n';
            text[n - 1] = 0;
        }
        failed = line_of(file, number, text, out);
    }
    fclose(in);
    --depth;
    return failed;
}

/* A name in a make rule: blanks and # escaped, and for -MQ $ doubled. */
static void rule_name(FILE* out, const char* name, int quote_dollars) {
    for (const char* c = name; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '#') fputc('\\', out);
        if (*c == '$' && quote_dollars) fputc('$', out);
        fputc(*c, out);
    }
}

static void log_run(int argc, char** argv) {
    const char* log = getenv("DOUBLE_LOG");
    if (!log) return;
    FILE* f = fopen(log, "ab");
    if (!f) return;
    fputs("gcc", f);
    for (int i = 1; i < argc; ++i) fprintf(f, " [%s]", argv[i]);
    fputc('\n', f);
    fclose(f);
}

int main(int argc, char** argv) {
    log_run(argc, argv);
    const char* input = NULL;
    const char* dep_file = NULL;
    int system_deps = 0;
    const char* targets[MAX_DIRS];
    int quoted_target[MAX_DIRS];
    int target_count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = NULL;
        if (strcmp(a, "-MMD") == 0 || strcmp(a, "-MD") == 0) {
            system_deps = a[2] == 'D';
        } else if (strncmp(a, "-MF", 3) == 0 || strncmp(a, "-MT", 3) == 0 ||
                   strncmp(a, "-MQ", 3) == 0 || strncmp(a, "-I", 2) == 0) {
            const size_t flag = a[1] == 'I' ? 2 : 3;
            value = a[flag] ? a + flag : (i + 1 < argc ? argv[++i] : NULL);
            if (!value) {
                fprintf(stderr, "gcc: error: missing argument to '%s'\n", a);
                return 1;
            }
            if (a[1] == 'I' && include_count < MAX_DIRS) {
                include_dirs[include_count++] = value;
            } else if (a[2] == 'F') {
                dep_file = value;
            } else if (target_count < MAX_DIRS) {
                quoted_target[target_count] = a[2] == 'Q';
                targets[target_count++] = value;
            }
        } else if (strcmp(a, "-D") == 0 || strcmp(a, "-U") == 0 || strcmp(a, "-x") == 0) {
            ++i;
        } else if (a[0] == '-' && a[1] != 0) {
            /* -E, -xc, -DNAME, -UNAME and the like. */
        } else if (input) {
            fprintf(stderr, "gcc: fatal error: cannot specify '-o' with multiple files\n");
            return 1;
        } else {
            input = a;
        }
    }
    (void)system_deps;
    if (!input) {
        fprintf(stderr, "gcc: fatal error: no input files\n");
        return 1;
    }
    marker(stdout, 1, input, "");
    if (preprocess(input, stdout)) return 1;
    if (fflush(stdout) != 0) return 1;
    if (dep_file) {
        FILE* f = fopen(dep_file, "wb");
        if (!f) {
            fprintf(stderr, "gcc: fatal error: opening dependency file %s\n", dep_file);
            return 1;
        }
        if (target_count == 0) {
            /* gcc's default: the input's base name with .o. */
            const char* base = input + strlen(input);
            while (base > input && base[-1] != '/' && base[-1] != '\\') --base;
            char target[MAX_NAME];
            snprintf(target, sizeof target, "%s", base);
            char* dot = strrchr(target, '.');
            if (dot) *dot = 0;
            strncat(target, ".o", sizeof target - strlen(target) - 1);
            rule_name(f, target, 1);
        }
        for (int i = 0; i < target_count; ++i) {
            if (i) fputc(' ', f);
            rule_name(f, targets[i], quoted_target[i]);
        }
        fputs(":", f);
        fputc(' ', f);
        rule_name(f, input, 1);
        for (int i = 0; i < dep_count; ++i) {
            fputs(" \\\n ", f);
            rule_name(f, deps[i], 1);
        }
        fputc('\n', f);
        if (fclose(f) != 0) return 1;
    }
    return 0;
}
