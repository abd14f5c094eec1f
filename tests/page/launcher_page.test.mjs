// The launcher page in Debian's Chromium. The page is served from a loopback server; every
// request to the demo host is answered (or failed) by the test through Playwright's routing, so
// nothing leaves the machine.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
if (!existsSync(path.join(here, 'node_modules', 'playwright-core'))) {
    console.error(`tests/page: node_modules is missing; run "npm ci" in ${here} first`);
    process.exit(1);
}
const { chromium } = await import('playwright-core');

const WEB = path.resolve(here, '../../web');
const DEMO = 'https://demo.tavupos.com/';
const FAILURE = 'No hay conexión con la demo. Revisa tu internet e inténtalo de nuevo.';

const GIROS = [
    ['pizzeria', '\u{1F355}', 'Pizzería', 'Pizzas Don Fermín'],
    ['restaurante', '\u{1F37D}', 'Restaurante', 'La Cocina de Chelo'],
    ['cafeteria', '\u{2615}', 'Cafetería', 'Café Cerro Alto'],
    ['panaderia', '\u{1F950}', 'Panadería', 'Panadería La Hogaza'],
    ['comida-rapida', '\u{1F354}', 'Comida rápida', 'Parrilla Veloz'],
    ['abarrotes', '\u{1F6D2}', 'Abarrotes', 'Abarrotes Don Goyo'],
    ['ferreteria', '\u{1F527}', 'Ferretería y comercio', 'Ferretería El Candado'],
];

const COLOURS = {
    light: {
        '--rojo': '#e52b2b',
        '--tinta': '#1a1a1a',
        '--tenue': '#4b5563',
        '--fondo': '#faf8f5',
        '--tarjeta': '#ffffff',
        '--linea': '#e5e7eb',
    },
    dark: {
        '--rojo': '#ef4747',
        '--tinta': '#f4f4f5',
        '--tenue': '#b4b8bf',
        '--fondo': '#121214',
        '--tarjeta': '#1a1a1d',
        '--linea': '#2e2e34',
    },
};

function rgb(hex) {
    const n = parseInt(hex.slice(1), 16);
    return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

let server;
let origin;
const served = [];
let browser;

before(async () => {
    const files = {
        '/': ['text/html; charset=utf-8', readFileSync(path.join(WEB, 'index.html'))],
        '/index.html': ['text/html; charset=utf-8', readFileSync(path.join(WEB, 'index.html'))],
        '/icono.png': ['image/png', readFileSync(path.join(WEB, 'icono.png'))],
    };
    server = http.createServer((req, res) => {
        served.push(req.url);
        const file = files[req.url];
        if (!file) {
            res.writeHead(404).end();
            return;
        }
        res.writeHead(200, { 'content-type': file[0] }).end(file[1]);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}/`;
    browser = await chromium.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: [
            '--no-sandbox',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
    });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// Opens the page in a fresh context. `health` decides each health check: a status number, 'fail'
// for a network error, or 'hold' to keep it pending until the test settles it through `pending`.
async function openPage({ health = 200, viewport = { width: 1366, height: 768 }, colorScheme } = {}) {
    const context = await browser.newContext({ viewport, colorScheme });
    const seen = { health: [], navigations: [], fetches: [], requests: [], pending: [] };

    // Records the arguments of every fetch call: the options are part of the page's contract and
    // the routed request does not show them.
    await context.exposeBinding('tavuFetchSeen', (_source, url, init) => {
        seen.fetches.push({ url, init });
    });
    await context.addInitScript(() => {
        const real = window.fetch;
        window.fetch = function (input, init) {
            window.tavuFetchSeen(String(input), init === undefined ? null : { ...init });
            return real.call(this, input, init);
        };
    });

    await context.route(`${DEMO}**`, async (route) => {
        const request = route.request();
        if (request.isNavigationRequest()) {
            seen.navigations.push(request.url());
            await route.fulfill({ contentType: 'text/html', body: '<title>demo</title>demo' });
            return;
        }
        seen.health.push(request.url());
        const answer = typeof health === 'function' ? health(request.url()) : health;
        if (answer === 'hold') {
            seen.pending.push({ url: request.url(), route });
        } else if (answer === 'fail') {
            await route.abort('internetdisconnected');
        } else {
            // An answer that invites caching, so that a second check served from the cache
            // would show up as a missing request.
            await route.fulfill({
                status: answer,
                body: 'salud',
                headers: { 'cache-control': 'max-age=3600' },
            });
        }
    });

    const page = await context.newPage();
    page.on('request', (request) => seen.requests.push(request.url()));
    await page.goto(origin);
    await page.waitForLoadState('networkidle');
    return { context, page, seen };
}

const button = (page, ruta) => page.locator('#giros button').nth(GIROS.findIndex((g) => g[0] === ruta));

async function disabledStates(page) {
    return page.$$eval('#giros button', (all) => all.map((b) => b.disabled));
}

async function waitFor(predicate, what) {
    for (let i = 0; i < 200; ++i) {
        if (await predicate()) return;
        await new Promise((resolve) => setTimeout(resolve, 25));
    }
    assert.fail(`timed out waiting for ${what}`);
}

describe('at load', () => {
    test('document shape: head order, main content, brand line, one classic script', async () => {
        const { context, page } = await openPage();
        const shape = await page.evaluate(() => ({
            compatMode: document.compatMode,
            doctype: document.doctype?.name,
            lang: document.documentElement.lang,
            charset: document.characterSet,
            head: [...document.head.children].map((e) => [
                e.tagName,
                e.getAttribute('charset') ?? e.getAttribute('name') ?? e.textContent.slice(0, 20),
            ]),
            viewport: document.querySelector('meta[name=viewport]').content,
            title: document.title,
            body: [...document.body.children].map((e) => e.tagName),
            script: [...document.scripts].map((s) => [s.type, s.src]),
            main: [...document.querySelector('main').children].map((e) =>
                [e.tagName, e.className, e.id, e.getAttribute('role'), e.hidden].join('|'),
            ),
            marca: [...document.querySelector('.marca').childNodes].map((n) =>
                n.nodeType === Node.TEXT_NODE ? n.data : `<${n.tagName}>${n.textContent}`,
            ),
            img: [...document.querySelector('.marca img').attributes].map((a) => `${a.name}=${a.value}`),
            h1: document.querySelector('h1').textContent,
            intro: document.querySelector('main > p').textContent,
            aviso: document.querySelector('.aviso').textContent,
            links: document.querySelectorAll('link').length,
        }));
        assert.equal(shape.compatMode, 'CSS1Compat');
        assert.equal(shape.doctype, 'html');
        assert.equal(shape.lang, 'es');
        assert.equal(shape.charset, 'UTF-8');
        assert.deepEqual(
            shape.head.map((h) => h[0]),
            ['META', 'META', 'TITLE', 'STYLE'],
        );
        assert.equal(shape.head[0][1], 'utf-8');
        assert.equal(shape.viewport, 'width=device-width, initial-scale=1');
        assert.equal(shape.title, 'TavuPOS Demo');
        assert.deepEqual(shape.body, ['MAIN', 'SCRIPT']);
        assert.deepEqual(shape.script, [['', '']]);
        assert.deepEqual(shape.main, [
            'DIV|marca|||false',
            'H1||||false',
            'P||||false',
            'DIV|giros|giros||false',
            'P|aviso|||false',
            'P|error|error|alert|true',
        ]);
        assert.deepEqual(shape.marca, ['<IMG>', 'Tavu', '<SPAN>POS', '\u00a0Demo']);
        assert.deepEqual(shape.img, ['src=icono.png', 'alt=']);
        assert.equal(shape.h1, 'Elige tu giro y prueba TavuPOS como si fuera tu negocio.');
        assert.equal(
            shape.intro,
            'Vende, cobra y haz el corte con un negocio de ejemplo. Necesitas internet: la demo funciona en nuestros servidores.',
        );
        assert.equal(
            shape.aviso,
            'Los datos son de ejemplo y se reinician cada noche. No escribas datos reales.',
        );
        assert.equal(shape.links, 0);
        await context.close();
    });

    test('seven buttons in order with emoji, name and business; error hidden; texts visible', async () => {
        const { context, page } = await openPage();
        const buttons = await page.$$eval('#giros button', (all) =>
            all.map((b) => ({
                type: b.type,
                disabled: b.disabled,
                tags: [...b.children].map((c) => c.tagName),
                texts: [...b.children].map((c) => c.textContent),
            })),
        );
        assert.equal(buttons.length, GIROS.length);
        buttons.forEach((b, n) => {
            const [, icono, nombre, negocio] = GIROS[n];
            assert.equal(b.type, 'button');
            assert.equal(b.disabled, false);
            assert.deepEqual(b.tags, ['I', 'B', 'SMALL']);
            assert.deepEqual(b.texts, [icono, nombre, negocio]);
            assert.equal([...b.texts[0]].length, 1, `emoji of ${nombre} is one code point`);
        });
        const error = page.locator('#error');
        assert.equal(await error.isHidden(), true);
        assert.equal(await error.textContent(), '');
        assert.equal(await page.locator('main > p').first().isVisible(), true);
        assert.equal(await page.locator('.aviso').isVisible(), true);
        await context.close();
    });

    test('loads nothing but the page and icono.png, and the logo decodes as drawn', async () => {
        served.length = 0;
        const { context, page, seen } = await openPage();
        assert.deepEqual(seen.requests, [origin, `${origin}icono.png`]);
        assert.deepEqual(served, ['/', '/icono.png']);
        assert.equal(seen.health.length, 0);

        // Transparent outside the rounded corner, the accent red along the top edge.
        const logo = await page.evaluate(() => {
            const img = document.querySelector('.marca img');
            const canvas = document.createElement('canvas');
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            const g = canvas.getContext('2d');
            g.drawImage(img, 0, 0);
            const at = (x, y) => [...g.getImageData(x, y, 1, 1).data];
            return {
                size: [img.naturalWidth, img.naturalHeight],
                shown: [img.width, img.height],
                corner: at(0, 0),
                top: at(64, 2),
            };
        });
        assert.deepEqual(logo.size, [128, 128]);
        assert.deepEqual(logo.shown, [48, 48]);
        assert.equal(logo.corner[3], 0);
        assert.deepEqual(logo.top, [0xe5, 0x2b, 0x2b, 255]);
        await context.close();
    });
});

describe('health check', () => {
    const cases = [
        { status: 200, ruta: 'pizzeria' },
        { status: 404, ruta: 'cafeteria' },
        { status: 500, ruta: 'comida-rapida' },
    ];
    for (const { status, ruta } of cases) {
        test(`answer ${status} for ${ruta}: one no-cors, no-store check, then the demo`, async () => {
            const { context, page, seen } = await openPage({ health: status });
            const target = DEMO + ruta;

            for (let round = 1; round <= 2; ++round) {
                await button(page, ruta).click();
                await page.waitForURL(target);
                assert.deepEqual(seen.health, Array(round).fill(`${target}/api/salud`));
                assert.deepEqual(seen.navigations, Array(round).fill(target));
                await page.goBack();
                await page.waitForLoadState('networkidle');
            }
            assert.deepEqual(seen.fetches, [
                { url: `${target}/api/salud`, init: { mode: 'no-cors', cache: 'no-store' } },
                { url: `${target}/api/salud`, init: { mode: 'no-cors', cache: 'no-store' } },
            ]);
            await context.close();
        });
    }

    test('network error: failure text, button enabled again; a new click hides it at once', async () => {
        let answer = 'fail';
        const { context, page, seen } = await openPage({ health: () => answer });
        const error = page.locator('#error');

        await button(page, 'cafeteria').click();
        await error.waitFor({ state: 'visible' });
        assert.equal(await error.textContent(), FAILURE);
        assert.equal(await error.getAttribute('role'), 'alert');
        assert.deepEqual(await disabledStates(page), Array(7).fill(false));
        assert.equal(page.url(), origin);
        assert.deepEqual(seen.navigations, []);

        answer = 'hold';
        await button(page, 'cafeteria').click();
        await waitFor(async () => seen.pending.length === 1, 'the second check');
        assert.equal(await error.isHidden(), true);
        assert.deepEqual(await disabledStates(page), [false, false, true, false, false, false, false]);

        await seen.pending[0].route.abort('internetdisconnected');
        await error.waitFor({ state: 'visible' });
        assert.equal(await error.textContent(), FAILURE);
        assert.deepEqual(await disabledStates(page), Array(7).fill(false));
        assert.deepEqual(seen.health, Array(2).fill(`${DEMO}cafeteria/api/salud`));
        assert.deepEqual(seen.navigations, []);
        await context.close();
    });

    test('two pending checks: both buttons disabled, each finishes on its own', async () => {
        const { context, page, seen } = await openPage({ health: 'hold' });
        await button(page, 'pizzeria').click();
        await button(page, 'restaurante').click();
        await waitFor(async () => seen.pending.length === 2, 'two pending checks');
        assert.deepEqual(await disabledStates(page), [true, true, false, false, false, false, false]);

        const byUrl = (ruta) => seen.pending.find((p) => p.url === `${DEMO}${ruta}/api/salud`).route;
        await byUrl('pizzeria').abort('internetdisconnected');
        await page.locator('#error').waitFor({ state: 'visible' });
        assert.deepEqual(await disabledStates(page), [false, true, false, false, false, false, false]);

        await byUrl('restaurante').fulfill({ status: 200, body: '' });
        await page.waitForURL(`${DEMO}restaurante`);
        assert.deepEqual(seen.navigations, [`${DEMO}restaurante`]);
        await context.close();
    });
});

describe('look', () => {
    const layouts = [
        // The main window is at least 1024 wide; from 912 up `main` keeps its full width.
        { width: 1366, main: 880, columns: 4, column: 211 },
        { width: 912, main: 880, columns: 4, column: 211 },
        { width: 700, main: 668, columns: 3, column: (668 - 24) / 3 },
    ];
    for (const { width, main, columns, column } of layouts) {
        test(`${width} px viewport: main ${main} px, ${columns} columns`, async () => {
            const { context, page } = await openPage({ viewport: { width, height: 768 } });
            const box = await page.evaluate(() => ({
                main: document.querySelector('main').getBoundingClientRect().width,
                columns: getComputedStyle(document.getElementById('giros')).gridTemplateColumns,
                buttons: [...document.querySelectorAll('#giros button')].map((b) => {
                    const r = b.getBoundingClientRect();
                    return [Math.round(r.left), Math.round(r.top), r.width];
                }),
            }));
            assert.equal(box.main, main);
            const widths = box.columns.split(' ').map(parseFloat);
            assert.equal(widths.length, columns);
            // Layout rounds to 1/64 px.
            widths.forEach((w) => assert.ok(Math.abs(w - column) < 1 / 32, `column ${w} px`));

            const rows = [...new Set(box.buttons.map((b) => b[1]))];
            assert.deepEqual(
                rows.map((top) => box.buttons.filter((b) => b[1] === top).length),
                Array.from({ length: Math.ceil(7 / columns) }, (_, r) => Math.min(columns, 7 - r * columns)),
            );
            await context.close();
        });
    }

    for (const scheme of ['light', 'dark']) {
        test(`${scheme} scheme: colour variables and where they are used`, async () => {
            const { context, page } = await openPage({ colorScheme: scheme });
            const colours = COLOURS[scheme];
            const found = await page.evaluate((names) => {
                const root = getComputedStyle(document.documentElement);
                const style = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
                return {
                    vars: Object.fromEntries(names.map((n) => [n, root.getPropertyValue(n).trim()])),
                    used: {
                        body: [style('body', 'backgroundColor'), style('body', 'color')],
                        button: [style('#giros button', 'backgroundColor'), style('#giros button', 'borderTopColor')],
                        accent: style('.marca span', 'color'),
                        muted: [style('main > p', 'color'), style('#giros small', 'color')],
                        error: style('#error', 'color'),
                    },
                };
            }, Object.keys(colours));
            assert.deepEqual(found.vars, colours);
            assert.deepEqual(found.used, {
                body: [rgb(colours['--fondo']), rgb(colours['--tinta'])],
                button: [rgb(colours['--tarjeta']), rgb(colours['--linea'])],
                accent: rgb(colours['--rojo']),
                muted: [rgb(colours['--tenue']), rgb(colours['--tenue'])],
                error: rgb(colours['--rojo']),
            });
            await context.close();
        });
    }

    test('hover and keyboard focus turn the border red, with no outline', async () => {
        const { context, page } = await openPage();
        const look = (n) =>
            page.$eval(`#giros button:nth-child(${n})`, (b) => {
                const s = getComputedStyle(b);
                return [s.borderTopColor, s.outlineStyle];
            });
        const red = rgb(COLOURS.light['--rojo']);
        const line = rgb(COLOURS.light['--linea']);

        await page.locator('#giros button').nth(1).hover();
        assert.deepEqual(await look(2), [red, 'none']);
        assert.deepEqual(await look(1), [line, 'none']);

        await page.mouse.move(0, 0);
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.textContent), GIROS[0].slice(1).join(''));
        assert.deepEqual(await look(1), [red, 'none']);
        assert.deepEqual(await look(2), [line, 'none']);
        await context.close();
    });
});
