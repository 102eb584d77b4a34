"""The timing of scripts/bench-dask: k7.dask.export on LocalClusters of several sizes against
k7 export --jobs of the same counts, over one survey folder. Prints one table."""
import argparse
import filecmp
import logging
import os
import shutil
import subprocess
import time

import distributed

import k7.dask


def survey(template, folder, count):
    os.makedirs(folder)
    files = [(f, f[1:]) for f in sorted(os.listdir(template))]  # "R.mtb" -> ".mtb"
    for i in range(count):
        for name, ending in files:
            os.link(os.path.join(template, name), os.path.join(folder, f"R{i:07d}{ending}"))


def empty(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def same_trees(a, b):
    c = filecmp.dircmp(a, b)
    if c.left_only or c.right_only or c.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, c.common_files, shallow=False)
    return not mismatch and not errors


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--k7", required=True)
    p.add_argument("--template", required=True)
    p.add_argument("--stations", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--count", type=int, default=1000)
    p.add_argument("--describe", default="", help="how k7synth made the template")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--workers", type=int, nargs="+", default=[1, 4, 14])
    a = p.parse_args()
    logging.getLogger("distributed").setLevel(logging.ERROR)
    folder = os.path.join(a.work, "survey")
    survey(a.template, folder, a.count)
    options = dict(network="K7", stations=a.stations)
    k7_args = ["--to", "mseed", "--network", "K7", "--stations", a.stations]
    print(f"== k7.dask.export vs k7 export: {a.count} recordings ({a.describe}) to "
          f"miniSEED with StationXML, {a.count * 6} files; best of {a.rounds}, seconds")
    print("(k7.dask: one task per recording; batched: recordings_per_task such that each worker "
          "gets about four tasks)")
    print(f"{'workers':>8} {'k7 --jobs':>10} {'k7.dask':>10} {'dask/k7':>8} "
          f"{'batched':>10} {'dask/k7':>8} {'cluster start':>14} {'same bytes':>11}")
    for n in a.workers:
        k7_best = dask_best = batch_best = float("inf")
        batch = max(1, a.count // (4 * n))
        started = time.perf_counter()
        cluster = distributed.LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                                           dashboard_address=":0",
                                           silence_logs=logging.CRITICAL)
        client = distributed.Client(cluster)
        client.wait_for_workers(n)
        start_seconds = time.perf_counter() - started
        try:
            for _ in range(a.rounds):
                out = empty(os.path.join(a.work, "k7"))
                t = time.perf_counter()
                subprocess.run([a.k7, "export", folder, "--out", out, "--jobs", str(n), *k7_args],
                               check=True, stdout=subprocess.DEVNULL)
                k7_best = min(k7_best, time.perf_counter() - t)
                out = empty(os.path.join(a.work, "dask"))
                t = time.perf_counter()
                report = k7.dask.export(folder, out, client=client, **options)
                dask_best = min(dask_best, time.perf_counter() - t)
                if not report.complete:
                    print(f"  (k7.dask: {len(report.failed)} failed: {report.stderr()[:2]})")
                same = same_trees(os.path.join(a.work, "k7"), out)
                out = empty(os.path.join(a.work, "dask-batch"))
                t = time.perf_counter()
                report = k7.dask.export(folder, out, client=client, recordings_per_task=batch,
                                        **options)
                batch_best = min(batch_best, time.perf_counter() - t)
                same = same and report.complete and same_trees(os.path.join(a.work, "k7"), out)
        finally:
            client.close()
            cluster.close()
        print(f"{n:>8} {k7_best:>10.2f} {dask_best:>10.2f} {dask_best / k7_best:>8.2f} "
              f"{batch_best:>10.2f} {batch_best / k7_best:>8.2f} {start_seconds:>14.2f} "
              f"{'yes' if same else 'NO':>11}")


if __name__ == "__main__":
    main()
