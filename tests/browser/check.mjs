// node check.mjs <folder>: opens the log and report pages that browser-pages wrote into <folder> in
// headless Chromium and checks what the operator sees. Exits non-zero with the failed checks listed.
import { chromium } from 'playwright-core';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = process.argv[2];
if (!root) {
  console.error('usage: node check.mjs <folder>');
  process.exit(2);
}

const failures = [];
function check(ok, what, detail) {
  if (!ok) failures.push(detail === undefined ? what : `${what}: ${JSON.stringify(detail)}`);
}
function same(actual, expected, what) {
  check(JSON.stringify(actual) === JSON.stringify(expected), what, { actual, expected });
}
const fileUrl = (...parts) => pathToFileURL(join(...parts)).href;

// The shift tables as the operator reads them: heading, vehicle lines and the rows of each table.
async function shiftPage(frame) {
  return frame.evaluate(() => ({
    title: document.title,
    shift: [...document.querySelectorAll('center > b')].map((b) => b.textContent)[0],
    scanned: [...document.querySelectorAll('center > b')].slice(1).map((b) => b.textContent),
    tables: [...document.querySelectorAll('table')].map((t) =>
      [...t.rows].map((r) => [...r.cells].map((c) => c.textContent))),
    date: document.querySelector('h3')?.textContent ?? null,
    generated: document.querySelector('p')?.textContent ?? null,
    scripts: document.querySelectorAll('script').length,
    strayImages: [...document.images].filter((i) => !i.src.endsWith('GoToLog.gif')).length,
    logLinks: [...document.querySelectorAll('a[target=_top]')].map((a) => a.href),
  }));
}

// Every image of the frame, and the page background, loaded with a size.
async function imagesLoaded(frame) {
  return frame.evaluate(async () => {
    const background = document.body.getAttribute('background');
    const probe = new Image();
    probe.src = new URL(background, document.baseURI).href;
    const backgroundOk = await probe.decode().then(() => probe.naturalWidth > 0, () => false);
    const images = [...document.images].map((i) => ({ src: i.src, ok: i.complete && i.naturalWidth > 0 }));
    return { background, backgroundOk, images };
  });
}

const hostileStyle = '<script>document.title=\'pwned\'</script>Coupe & "Co"';
const hostileZone = '<img src=x onerror="document.title=\'pwned\'">Sill';
const expected = [
  {
    shift: 'SHIFT 1',
    scanned: ['2 Sedans were scanned', '0 Wagons were scanned', `1 ${hostileStyle}s were scanned`,
      '0 Vans were scanned'],
    tables: [
      [['Hood', '2.50'], ['Roof', '0.50'], ['TOTAL', '3.00']],
      [['Tailgate', '0.00'], ['TOTAL', '0.00']],
      [[hostileZone, '1.00'], ['TOTAL', '1.00']],
      [['TOTAL', '0.00']],
    ],
  },
  {
    shift: 'SHIFT 2',
    scanned: ['3 Sedans were scanned', '0 Wagons were scanned', `0 ${hostileStyle}s were scanned`,
      '0 Vans were scanned'],
    tables: [
      [['Hood', '1.00'], ['Roof', '0.67'], ['TOTAL', '1.67']],
      [['Tailgate', '0.00'], ['TOTAL', '0.00']],
      [[hostileZone, '0.00'], ['TOTAL', '0.00']],
      [['TOTAL', '0.00']],
    ],
  },
];

// The frameset loaded in page: both shift pages of the seeded day, their images, and shift 1's link
// back to the log page at logUrl.
async function checkReport(page, folder, logUrl, label) {
  const frames = page.mainFrame().childFrames();
  same(frames.map((f) => [f.name(), f.url()]),
    [['Shift 1', fileUrl(folder, 'report2.htm')], ['Shift 2', fileUrl(folder, 'report3.htm')]],
    `${label}: the frameset holds the two shift pages`);
  for (const [i, frame] of frames.entries()) {
    const seen = await shiftPage(frame);
    const want = expected[i];
    const what = `${label} shift ${i + 1}`;
    same(seen.title, 'Varnolux Log File', `${what} title (markup in a name never runs)`);
    same(seen.shift, want.shift, `${what} heading`);
    same(seen.scanned, want.scanned, `${what} vehicles per named style`);
    same(seen.tables, want.tables, `${what} averages per named zone and total`);
    same(seen.scripts, 0, `${what} names add no script`);
    same(seen.strayImages, 0, `${what} names add no image`);
    if (i === 0) {
      same(seen.date, ' 3/ 7/2026', `${what} shows the report date as month/day/year`);
      same(seen.logLinks, [logUrl], `${what} links to the log page`);
    } else {
      check(/^Generated \S.{5,}$/.test(seen.generated ?? ''), `${what} shows when it was generated`,
        seen.generated);
      same(seen.logLinks, [], `${what} has no log link`);
    }
    const images = await imagesLoaded(frame);
    check(images.backgroundOk, `${what} background image loads`, images.background);
    check(images.images.every((im) => im.ok) && images.images.length === (i === 0 ? 1 : 0),
      `${what} images load`, images.images);
  }
  return frames;
}

const profile = mkdtempSync(join(tmpdir(), 'varnolux-chromium-'));
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });

  // The report written by the report functions alone: a frameset of the two shift pages.
  const report = join(root, 'report');
  await page.goto(fileUrl(report, 'report1.htm'), { waitUntil: 'load' });
  await checkReport(page, report, fileUrl(report, 'VarnoluxLogs', 'RepairLogView1.htm'), 'report');

  // The link page that the first log line of a run writes.
  const link = join(root, 'link');
  await page.goto(fileUrl(link, 'report1.htm'), { waitUntil: 'load' });
  same(await page.title(), 'Varnolux Log File', 'link page title');
  same(page.mainFrame().childFrames().length, 0, 'link page is no frameset');
  same(await page.$$eval('a', (as) => as.map((a) => [a.href, a.target])),
    [[fileUrl(link, 'VarnoluxLogs', 'RepairLogView1.htm'), '_top']], 'link page links only to the log page');
  const linkImages = await imagesLoaded(page.mainFrame());
  check(linkImages.backgroundOk && linkImages.images.length === 1 && linkImages.images[0].ok,
    'link page images load', linkImages);
  // A document's run: its log view page, the report it links to, and the way back.
  const run = join(root, 'run');
  const logPages = readdirSync(join(run, 'VarnoluxLogs')).filter((n) => /^RepairLogView\d+\.htm$/.test(n));
  same(logPages.length, 1, 'the run wrote one log view page');
  const logUrl = fileUrl(run, 'VarnoluxLogs', logPages[0]);
  await page.goto(logUrl, { waitUntil: 'load' });
  same(await page.title(), 'Varnolux Log File', 'log page title (markup in a line never runs)');
  same(await page.evaluate(() => document.body.innerText.split('\n').map((l) => l.trim()).filter((l) => l)),
    ['3) Vehicle stored', `2) ${hostileStyle}`, '1) Scan Start Has Been Detected'],
    'log page lines newest first, numbered from the run\'s second line');
  same(await page.$$eval('script', (s) => s.length), 0, 'log lines add no script');
  const logImages = await imagesLoaded(page.mainFrame());
  check(logImages.backgroundOk && logImages.images.length === 2 && logImages.images.every((im) => im.ok),
    'log page images load', logImages);
  const reportLink = page.locator('a[target=_top]');
  same(await reportLink.evaluateAll((as) => as.map((a) => a.href)), [fileUrl(run, 'report1.htm')],
    'log page links to the report');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('a[target=_top] img')]);
  same(page.url(), fileUrl(run, 'report1.htm'), 'the log page\'s link leads to the report');
  const runFrames = await checkReport(page, run, logUrl, 'run');
  if (runFrames.length > 0) {
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), runFrames[0].click('a[target=_top] img')]);
    same(page.url(), logUrl, 'the report\'s link leads back to the log page in the whole window');
    same(page.mainFrame().childFrames().length, 0, 'the log page replaces the frameset');
  }

  same(dialogs, [], 'no page opened a dialog');
} catch (e) {
  failures.push(`browser: ${e.stack ?? e}`);
} finally {
  await context?.close();
  rmSync(profile, { recursive: true, force: true });
}

if (failures.length) {
  console.error(`browser checks failed:\n- ${failures.join('\n- ')}`);
  process.exit(1);
}
console.log('browser checks passed');
